/*
 * Keeps secrets either in the desktop keychain or in a map in memory, behind one interface. Each
 * keychain call builds a job, and RunJob turns the asynchronous job into a blocking call with one
 * of four outcomes. The first call from the application thread probes the backend and remembers
 * the answer in m_state; a later job that gets no answer switches the store off.
 */
#include "platform/secrets/SecretStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <QTimer>
#include <qt5keychain/keychain.h>

namespace {

enum class Outcome { Done, NotFound, Failed, Unreachable };

// Runs one job to its end in a local event loop, bounded by the timeout. A job
// that does not finish in time is left to delete itself whenever it ends.
Outcome RunJob(QKeychain::Job* job, int timeoutMs, QString* text) {
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString data;
    // Using the loop as context ties this connection to its lifetime: after a timeout the loop is
    // destroyed, so a late finish cannot write to locals that are gone.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        finished = true;
        error = j->error();
        if (auto* r = qobject_cast<QKeychain::ReadPasswordJob*>(j)) data = r->textData();
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    // A job may finish inside start(); quit() has no effect on a loop not yet running, so exec()
    // would then wait out the whole timeout. While it runs, the thread's other events are handled
    // too.
    if (!finished) loop.exec();
    if (!finished) return Outcome::Unreachable;
    switch (error) {
    case QKeychain::NoError:
        if (text) *text = data;
        return Outcome::Done;
    case QKeychain::EntryNotFound: return Outcome::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return Outcome::Unreachable;
    default: return Outcome::Failed;
    }
}

// Also false when no application object exists yet.
bool OnAppThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && app->thread() == QThread::currentThread();
}

}  // namespace

CKeychainSecretStore::CKeychainSecretStore(std::wstring service, int timeoutMs)
    : m_service(std::move(service)), m_timeoutMs(timeoutMs) {}

bool CKeychainSecretStore::Available() {
    if (m_state == State::Unknown) {
        if (!OnAppThread()) return false;  // ask again from the right thread
        // Reading a key nobody writes tells whether a backend answers at all.
        auto* job = new QKeychain::ReadPasswordJob(QString::fromStdWString(m_service));
        job->setKey(QStringLiteral("availability-probe"));
        const Outcome o = RunJob(job, m_timeoutMs, nullptr);
        // Stricter than the later calls: here Failed also rules the store out for good.
        m_state = (o == Outcome::Done || o == Outcome::NotFound) ? State::Available : State::Unavailable;
    }
    return m_state == State::Available;
}

bool CKeychainSecretStore::Read(const std::wstring& key, std::wstring& out) {
    // The thread is checked again because a remembered Available answers true on every thread. A
    // first call can run two jobs, so with 5000 ms each it may block for nearly 10 s.
    if (!Available() || !OnAppThread()) return false;
    auto* job = new QKeychain::ReadPasswordJob(QString::fromStdWString(m_service));
    job->setKey(QString::fromStdWString(key));
    QString text;
    const Outcome o = RunJob(job, m_timeoutMs, &text);
    // Failed leaves the state alone, so the next call tries the backend again.
    if (o == Outcome::Unreachable) m_state = State::Unavailable;
    if (o != Outcome::Done) return false;
    out = text.toStdWString();
    return true;
}

bool CKeychainSecretStore::Write(const std::wstring& key, const std::wstring& value) {
    if (!Available() || !OnAppThread()) return false;
    auto* job = new QKeychain::WritePasswordJob(QString::fromStdWString(m_service));
    job->setKey(QString::fromStdWString(key));
    job->setTextData(QString::fromStdWString(value));
    const Outcome o = RunJob(job, m_timeoutMs, nullptr);
    if (o == Outcome::Unreachable) m_state = State::Unavailable;
    return o == Outcome::Done;
}

bool CKeychainSecretStore::Remove(const std::wstring& key) {
    if (!Available() || !OnAppThread()) return false;
    auto* job = new QKeychain::DeletePasswordJob(QString::fromStdWString(m_service));
    job->setKey(QString::fromStdWString(key));
    const Outcome o = RunJob(job, m_timeoutMs, nullptr);
    if (o == Outcome::Unreachable) m_state = State::Unavailable;
    // A missing entry counts as removed.
    return o == Outcome::Done || o == Outcome::NotFound;
}

bool CMemorySecretStore::Read(const std::wstring& key, std::wstring& out) {
    if (!m_available) return false;
    auto it = m_entries.find(key);
    if (it == m_entries.end()) return false;
    out = it->second;
    return true;
}

bool CMemorySecretStore::Write(const std::wstring& key, const std::wstring& value) {
    if (!m_available) return false;
    m_entries[key] = value;
    return true;
}

bool CMemorySecretStore::Remove(const std::wstring& key) {
    if (!m_available) return false;
    // Erasing an absent key does nothing, so this succeeds as the keychain's Remove does.
    m_entries.erase(key);
    return true;
}
