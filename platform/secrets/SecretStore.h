#pragma once
// Where secrets (the cloud account password) are remembered between runs: the
// desktop's secret service, never a plain file. Without one, secrets live for
// the run only.
#include <map>
#include <string>

class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // Whether secrets can be kept at all; false means nothing is remembered.
    virtual bool Available() = 0;
    // False when the key is not stored or the store cannot be reached.
    virtual bool Read(const std::wstring& key, std::wstring& out) = 0;
    virtual bool Write(const std::wstring& key, const std::wstring& value) = 0;
    // True when the key is gone afterwards (also when it was never there).
    virtual bool Remove(const std::wstring& key) = 0;
};

// The desktop secret service through QtKeychain (Secret Service or KWallet over
// the session bus). Jobs run on the calling thread, which must be the thread of
// the Qt application object. Each job is bounded by the timeout; a job that
// times out, or a missing backend, makes the store unavailable for the rest of
// the run, so that nothing waits on it again. Never falls back to a plain file.
class CKeychainSecretStore : public ISecretStore {
public:
    explicit CKeychainSecretStore(std::wstring service = L"logstudio", int timeoutMs = 5000);

    bool Available() override;
    bool Read(const std::wstring& key, std::wstring& out) override;
    bool Write(const std::wstring& key, const std::wstring& value) override;
    bool Remove(const std::wstring& key) override;

private:
    enum class State { Unknown, Available, Unavailable };
    State m_state = State::Unknown;
    std::wstring m_service;
    int m_timeoutMs;
};

// Secrets kept in memory: for tests, and as the behaviour of a store that works.
class CMemorySecretStore : public ISecretStore {
public:
    explicit CMemorySecretStore(bool available = true) : m_available(available) {}

    bool Available() override { return m_available; }
    bool Read(const std::wstring& key, std::wstring& out) override;
    bool Write(const std::wstring& key, const std::wstring& value) override;
    bool Remove(const std::wstring& key) override;

    const std::map<std::wstring, std::wstring>& Entries() const { return m_entries; }

private:
    bool m_available;
    std::map<std::wstring, std::wstring> m_entries;
};
