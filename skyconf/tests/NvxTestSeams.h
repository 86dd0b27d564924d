#pragma once
// Seams of the test build of the cloud library (libskyconf-testing.so), which
// only tests load: the library users run has none of them. Each may be called
// before or between the NVX_ calls and holds for the process's life.
#include "skyconf/NvxApi.h"

#include <cstdint>

// The library trusts the root in this PEM file for its HTTPS requests instead
// of the system's store; null or "" goes back to the system's store.
NVX_API void NVX_TestTrustRoot(const char* pemFile);
// Each request to the servers ends within this many milliseconds instead of
// the standard bound; 0 goes back to the standard bound.
NVX_API void NVX_TestRequestTime(std::uint32_t ms);
