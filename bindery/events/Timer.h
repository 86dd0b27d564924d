#pragma once
// A named timer that calls its handler until the handler answers false.
#include <QObject>
#include <QTimer>
#include <string>

#include "bindery/base/Export.h"

namespace vm {

class TimerHandler {
public:
    virtual bool OnTimer(const std::string& name) = 0;
};

class BINDERY_API Timer : public QObject {
    Q_OBJECT
public:
    Timer(const std::string& name, TimerHandler* handler, QObject* parent = nullptr);
    ~Timer() override;

    // Starts (or restarts) the timer: every intervalMs milliseconds, or once.
    void Start(int intervalMs, bool singleShot = false);
    void Stop();
    bool IsActive() const;
    const std::string& GetName() const { return name_; }

public slots:
    void OnTimer();

private:
    std::string name_;
    QTimer timer_;
    TimerHandler* handler_;
};

}  // namespace vm
