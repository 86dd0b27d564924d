#pragma once
// The viewer program: one running copy per user; starting it again raises the
// window of the running one, which answers once it did. A running copy that
// does not answer is told to the user, not taken for one that came forward.
#include <QObject>
#include <QString>

#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace trackview {

class CTrackViewApp : public QObject {
    Q_OBJECT
public:
    explicit CTrackViewApp(const QString& instanceName);
    ~CTrackViewApp() override;

    enum class Start {
        First,         // no copy runs: this one is the viewer
        HandedOver,    // the running copy brought its window forward: this one ends
        RunningSilent  // a copy runs but did not answer within the bound: this one ends, saying so
    };
    // How long a second start waits for the running copy's answer.
    static constexpr int kAnswerMs = 3000;
    Start BecomeSingleInstance(int answerMs = kAnswerMs);
    // The window to raise when another copy starts.
    void SetMainWindow(QWidget* window) { window_ = window; }
    // Runs in a second start once it reached the running copy, before its
    // request goes out (tests let the running copy's answer come first).
    void SetBeforeRequest(std::function<void(QLocalSocket&)> hook) { beforeRequest_ = std::move(hook); }

signals:
    void raiseRequested();

public:
    // What a second start says on its error output, and in a box when the
    // running copy did not answer (empty for the first copy).
    static std::wstring StartText(Start start);

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    QWidget* window_ = nullptr;
    std::function<void(QLocalSocket&)> beforeRequest_;
};

// Qt's own dialogs and buttons speak Chinese (when Qt's texts are installed).
void InstallQtChinese();

// The viewer speaks the language logstudio speaks, as logstudio leaves it in
// the viewer's language file (foundation/TrackViewerFiles.h): its texts come
// from that language's resource file, and Qt's own dialogs follow. Without
// the file, or when it names nothing that can be read, the viewer speaks
// Chinese. True when the file's language was taken.
bool ApplyLogstudioLanguage();

// The map tile source from the viewer's settings (config/trackview.ini,
// [Map] TileUrl); empty turns tiles off.
QString ReadTileUrl();

}  // namespace trackview
