#pragma once
// Which open devices operations still hold. An operation pins the device it
// began with; whoever would close that device meanwhile (another device
// chosen, a model probed) leaves it open, and it is closed once the last pin
// goes. A pin may outlive the board's owner: it then lets go of nothing.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

template <class Key>
class CPinBoard {
public:
    // What closes a device whose close waited for its pins (any thread; empty: nothing).
    using Closer = std::function<void(const Key&)>;

    CPinBoard() : m_state(std::make_shared<State>()) {}
    ~CPinBoard() { SetCloser({}); }
    CPinBoard(const CPinBoard&) = delete;
    CPinBoard& operator=(const CPinBoard&) = delete;

    void SetCloser(Closer close) {
        std::lock_guard closing(m_state->closing);
        std::lock_guard lock(m_state->lock);
        m_state->close = std::move(close);
    }
    // Pinned until the token goes.
    std::shared_ptr<void> Pin(const Key& key) {
        {
            std::lock_guard lock(m_state->lock);
            ++m_state->pins[key];
        }
        std::weak_ptr<State> state = m_state;
        return std::shared_ptr<void>(nullptr, [state, key](void*) {
            if (const auto s = state.lock()) s->Unpin(key);
        });
    }
    bool IsPinned(const Key& key) const {
        std::lock_guard lock(m_state->lock);
        return m_state->pins.count(key) != 0;
    }
    // True when the caller closes the device now; false when pins hold it,
    // which then close it when the last of them goes.
    bool CloseNowOrLater(const Key& key) {
        std::lock_guard lock(m_state->lock);
        if (!m_state->pins.count(key)) return true;
        m_state->closeLater.insert(key);
        return false;
    }
    // The device is in use again (chosen anew): its pins close nothing.
    void KeepOpen(const Key& key) {
        std::lock_guard lock(m_state->lock);
        m_state->closeLater.erase(key);
    }
    // Every device went at once (the library closed them all): nothing is held any more.
    void Forget() {
        std::lock_guard lock(m_state->lock);
        m_state->pins.clear();
        m_state->closeLater.clear();
    }

private:
    struct State {
        // Held while a close runs, so that its owner does not go meanwhile;
        // the closer may take its owner's locks, which call into the board.
        std::mutex closing;
        mutable std::mutex lock;
        std::map<Key, int> pins;
        std::set<Key> closeLater;
        Closer close;

        void Unpin(const Key& key) {
            std::lock_guard running(closing);
            {
                std::lock_guard guard(lock);
                const auto it = pins.find(key);
                if (it == pins.end() || --it->second > 0) return;
                pins.erase(it);
                if (!closeLater.erase(key) || !close) return;
            }
            close(key);
        }
    };
    std::shared_ptr<State> m_state;
};
