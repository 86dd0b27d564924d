#pragma once
// One running logstudio per user and display: a lock file marks the running
// copy and a local server in it answers a second start by raising the main
// window.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

class CSingleInstance : public QObject {
    Q_OBJECT
public:
    // name: the marker of the program ("RORADEVUDAVEVIDERERUVAVA"); dir: where
    // the lock file lives (the user's runtime folder when empty). The user and
    // the display (WAYLAND_DISPLAY, else DISPLAY) are read here.
    explicit CSingleInstance(const QString& name, const QString& dir = QString());
    ~CSingleInstance() override;

    enum class Result {
        First,          // this is the running copy now
        RaisedOther,    // the running copy was asked to come forward: end this one
        StartAnyway,    // a copy holds the lock but shows no window: start normally
    };
    Result Acquire();

    // The window to raise; null removes the mark (the running copy then
    // answers nobody, as when it is closing).
    void SetMainWindow(QWidget* window);
    QString LockPath() const;
    QString ServerName() const;

signals:
    void raiseRequested();

private:
    void OnConnection();

    QString m_name;
    QString m_dir;
    QString m_key;  // of the user and the display
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
};

// Restores a minimised window and brings it to the front.
void RaiseWindow(QWidget* window);
