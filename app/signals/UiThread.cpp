/*
 * Compares the current thread with the application object's and passes work across with a blocking
 * queued call.
 */
#include "app/signals/UiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

bool IsUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
    if (IsUiThread()) {
        work();
        return;
    }
    // The reference capture holds because this call blocks until `work` has run; blocking on the
    // own thread would deadlock, hence the direct call above.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
}
