#include "bindery/qt/Translator.h"

#include <QCoreApplication>
#include <QTranslator>

namespace vm {

std::string Translator::path;
std::string Translator::name;
std::string Translator::language;

namespace {

// Made on first use, so that it never outlives the application by accident
// of static destruction order; it lives until the process ends.
QTranslator& QtTranslator() {
    static QTranslator* translator = new QTranslator();
    return *translator;
}

}  // namespace

void Translator::Init(const std::string& p, const std::string& n, const std::string& lang) {
    path = p;
    name = n;
    SetLanguage(lang);
}

void Translator::SetLanguage(const std::string& lang) {
    QTranslator& t = QtTranslator();
    // Taken out whatever the previous language was: an empty first language
    // installed it as well, and Qt would otherwise hold it twice.
    QCoreApplication::removeTranslator(&t);
    t.load(QString::fromUtf8((path + name + "_" + lang).c_str()));
    QCoreApplication::installTranslator(&t);
    language = lang;
}

std::string Translator::Tr(const std::string& text, const std::string& context) {
    return QCoreApplication::translate(context.c_str(), text.c_str()).toUtf8().toStdString();
}

}  // namespace vm
