#include "app/kit/WindowRelay.h"

#include <QMetaObject>

CWindowRelay::CWindowRelay(QObject* window) : m_window(window), m_link(std::make_shared<Link>()) {
    m_link->window = window;
}

CWindowRelay::~CWindowRelay() { m_link->Cut(); }

void CWindowRelay::Reset() {
    m_link->Cut();
    m_link = std::make_shared<Link>();
    m_link->window = m_window;
}

void CWindowRelay::Link::Cut() {
    std::lock_guard guard(lock);
    window = nullptr;
}

bool CWindowRelay::Link::IsCut() {
    std::lock_guard guard(lock);
    return window == nullptr;
}

void CWindowRelay::Deliver(const std::shared_ptr<Link>& link, std::function<void()> answer) {
    // Posted under the lock: the window cannot be cut and freed between the
    // check and the post, and Qt drops what is still queued for a freed window.
    std::lock_guard guard(link->lock);
    if (!link->window) return;
    // A window that lets go while the answer waits in its queue does not get it either.
    QMetaObject::invokeMethod(
        link->window,
        [link, answer = std::move(answer)] {
            if (!link->IsCut()) answer();
        },
        Qt::QueuedConnection);
}
