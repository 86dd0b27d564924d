#pragma once
// A thread object with an explicit join; the codec stops its threads through
// their own flags and joins them, it never kills one.
#include <pthread.h>

namespace kq {

class NoneClonable {
public:
    NoneClonable() = default;
    virtual ~NoneClonable() = default;
    NoneClonable(const NoneClonable&) = delete;
    NoneClonable& operator=(const NoneClonable&) = delete;
};

class Thread : public NoneClonable {
public:
    using Entry = int (*)(void* context);

    ~Thread() override;
    // Lets go of an earlier thread without waiting, then starts `entry(context)`
    // on a 1 MiB stack. False for a null entry or when no thread was created.
    bool Start(Entry entry, void* context);
    // Waits for the thread to end; false when none was started.
    bool Join();
    bool Started() const { return started_; }

private:
    void Forget();
    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace kq
