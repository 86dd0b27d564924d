/*
 * Runs a function on a pthread and lets the owner either join it or let it go. Start hands a heap
 * record to the trampoline, which calls the entry between two log lines and discards its return
 * value.
 */
#include "dbc/sigcodec/KqThread.h"

#include "dbc/sigcodec/KqSupport.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>

namespace kq {
namespace {

struct Launch {
    Thread::Entry entry;
    void* context;
};

unsigned ThreadId() { return static_cast<unsigned>(::syscall(SYS_gettid)); }

void* Trampoline(void* arg) {
    std::unique_ptr<Launch> launch(static_cast<Launch*>(arg));
    KQ_LOG(0, "Thread %u Enter\n", ThreadId());
    try {
        launch->entry(launch->context);
    } catch (...) {
        KQ_LOG(2, "Thread %u Exception!\n", ThreadId());
    }
    KQ_LOG(0, "Thread %u Exit\n", ThreadId());
    return nullptr;
}

}  // namespace

// A thread that was not joined is detached and may outlive this object, so its context must last
// as long as it runs.
Thread::~Thread() { Forget(); }

void Thread::Forget() {
    if (started_) pthread_detach(thread_);
    started_ = false;
    thread_ = pthread_t{};
}

bool Thread::Start(Entry entry, void* context) {
    Forget();
    if (!entry) return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setstacksize(&attr, 0x100000);
    auto launch = std::make_unique<Launch>(Launch{entry, context});
    if (pthread_create(&thread_, &attr, Trampoline, launch.get()) == 0) {
        // The trampoline owns the record from here; had creation failed, the unique_ptr would free
        // it.
        launch.release();
        started_ = true;
    }
    pthread_attr_destroy(&attr);
    return started_;
}

bool Thread::Join() {
    if (!started_) return false;
    pthread_join(thread_, nullptr);
    started_ = false;
    thread_ = pthread_t{};
    return true;
}

}  // namespace kq
