#pragma once
// The viewer program: one running copy per user; starting it again raises the
// window of the running one.
#include <QObject>
#include <QString>

class QLocalServer;
class QWidget;

namespace trackview {

class CTrackViewApp : public QObject {
    Q_OBJECT
public:
    explicit CTrackViewApp(const QString& instanceName);
    ~CTrackViewApp() override;
    // True when this is the first copy; otherwise the running copy has been
    // asked to come forward and this one should end.
    bool BecomeSingleInstance();
    // The window to raise when another copy starts.
    void SetMainWindow(QWidget* window) { window_ = window; }

signals:
    void raiseRequested();

private:
    QString name_;
    QLocalServer* server_ = nullptr;
    QWidget* window_ = nullptr;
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
