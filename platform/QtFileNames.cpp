#include "platform/QtFileNames.h"

#include "platform/FileUtil.h"

#include <QTextCodec>

namespace plat {
namespace {

// Whole texts only: a name, a path, an argument. Nothing in the program reads
// a stream in pieces through the locale's codec, which could cut a character.
class CKeptBytesCodec : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("UTF-8 keeping bytes"); }
    // Not UTF-8's number (106): Qt takes that for its own codec and checks names itself.
    int mibEnum() const override { return -4150; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override {
        return QString::fromStdWString(PathFromNative(std::string(in, static_cast<std::size_t>(length))));
    }
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override {
        const std::string bytes = PathToNative(WideFromQt(QString::fromRawData(in, length)));
        return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    }
};

}  // namespace

void InstallQtFileNames() {
    static CKeptBytesCodec* const codec = [] {
        auto* made = new CKeptBytesCodec;  // Qt keeps every codec made to the end
        QTextCodec::setCodecForLocale(made);
        return made;
    }();
    if (QTextCodec::codecForLocale() != codec) QTextCodec::setCodecForLocale(codec);
}

std::wstring WideFromQt(const QString& text) {
    std::wstring out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.push_back(static_cast<wchar_t>(QChar::surrogateToUcs4(c, text.at(++i))));
        } else {
            out.push_back(static_cast<wchar_t>(c.unicode()));
        }
    }
    return out;
}

QString QtFromNative(const std::string& path) { return QString::fromStdWString(PathFromNative(path)); }

std::string NativeFromQt(const QString& path) { return PathToNative(WideFromQt(path)); }

QUrl FileUrlOf(const std::string& path) {
    return QUrl::fromEncoded("file://" + QByteArray(path.data(), static_cast<int>(path.size())).toPercentEncoding("/"));
}

}  // namespace plat
