#pragma once
// The registries and their listeners change only on the UI thread (the thread of the
// application object). Workers hand such changes over and wait for them.
#include <functional>

// True on the application's thread, and everywhere while no application object exists.
bool IsUiThread();

// Runs `work` on the UI thread and returns when it has run: at once on the UI thread,
// otherwise queued to it (the UI thread must be running its event loop).
void RunOnUiThread(const std::function<void()>& work);
