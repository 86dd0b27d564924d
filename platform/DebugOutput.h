#pragma once
// Debugger output: diagnostic lines that nobody sees unless they look. They go
// to standard error when LOGSTUDIO_DEBUG is set, and to a sink a test installs.
#include <functional>
#include <string>

namespace plat {

void OutputDebugString(const char* text);

using DebugSink = std::function<void(const std::string&)>;
// Replaces the sink (an empty function restores the default). Returns the old one.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace plat
