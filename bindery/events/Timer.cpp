/*
 * Relays each QTimer timeout to the handler with the timer's name and stops on a false answer; a
 * negative interval counts as 0, and without a handler the ticks do nothing.
 */
#include "bindery/events/Timer.h"

namespace vm {

Timer::Timer(const std::string& name, TimerHandler* handler, QObject* parent)
    : QObject(parent), name_(name), handler_(handler) {
    connect(&timer_, &QTimer::timeout, this, &Timer::OnTimer);
}

Timer::~Timer() { handler_ = nullptr; }

void Timer::Start(int intervalMs, bool singleShot) {
    timer_.setSingleShot(singleShot);
    timer_.start(intervalMs < 0 ? 0 : intervalMs);
}

void Timer::Stop() { timer_.stop(); }

bool Timer::IsActive() const { return timer_.isActive(); }

void Timer::OnTimer() {
    if (handler_ && !handler_->OnTimer(name_)) timer_.stop();
}

}  // namespace vm
