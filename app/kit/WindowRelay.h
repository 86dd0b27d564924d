#pragma once
// A window's calls that may block (a cloud server, a device) run on a lane
// (foundation/CallLane.h) while the window goes on answering; each answer
// comes back to the window on its own thread. A window that goes away, or
// lets go of its calls, gets no answer: the call still ends on the lane by
// its own bound, and what it returns is dropped.
#include "foundation/CallLane.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

class CWindowRelay {
public:
    explicit CWindowRelay(QObject* window);
    // Lets go: nothing reaches the window any more.
    ~CWindowRelay();
    CWindowRelay(const CWindowRelay&) = delete;
    CWindowRelay& operator=(const CWindowRelay&) = delete;

    // Runs `call` on the lane, then `done` with its result on the window's
    // thread. False when the lane takes no more calls (nothing runs then).
    template <class Call, class Done>
    bool Run(CCallLane& lane, Call call, Done done) {
        std::shared_ptr<Link> link = m_link;
        ++link->pending;
        const bool posted = lane.Post([link, call = std::move(call), done = std::move(done)]() mutable {
            if constexpr (std::is_void_v<std::invoke_result_t<Call&>>) {
                call();
                Deliver(link, [link, done]() mutable {
                    --link->pending;
                    done();
                });
            } else {
                auto result = call();
                Deliver(link, [link, done, result = std::move(result)]() mutable {
                    --link->pending;
                    done(std::move(result));
                });
            }
        });
        if (!posted) --link->pending;
        return posted;
    }

    // Calls whose answer has not come back yet (window thread).
    int Pending() const { return m_link->pending; }
    // Lets go of the calls under way: their answers are dropped (the calls
    // still run to their end). Calls made afterwards answer again.
    void Reset();

private:
    struct Link {
        std::mutex lock;
        QObject* window = nullptr;  // null once cut
        int pending = 0;            // window thread only
        void Cut();
        bool IsCut();
    };
    // Hands the answer to the window's thread unless the link is cut by the
    // time it would run there.
    static void Deliver(const std::shared_ptr<Link>& link, std::function<void()> answer);
    QObject* m_window;
    std::shared_ptr<Link> m_link;
};
