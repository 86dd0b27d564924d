/*
 * Passes diagnostic text to an installed sink, or else to standard error if enabled, under one
 * mutex.
 */
#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {
std::mutex g_outputMutex;
DebugSink g_sink;
}  // namespace

DebugSink SetDebugSink(DebugSink sink) {
    std::lock_guard lock(g_outputMutex);
    DebugSink old = std::move(g_sink);
    g_sink = std::move(sink);
    return old;
}

void OutputDebugString(const char* text) {
    if (!text) return;
    std::lock_guard lock(g_outputMutex);
    if (g_sink) {
        // Runs under the lock, so a sink must not call back into this function or SetDebugSink.
        g_sink(text);
        return;
    }
    // Read once, at the first call without a sink; an empty value counts as unset.
    static const bool toStderr = [] {
        const char* v = std::getenv("LOGSTUDIO_DEBUG");
        return v && *v;
    }();
    if (toStderr) std::fputs(text, stderr);
}

}  // namespace plat
