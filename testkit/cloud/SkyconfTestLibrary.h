#pragma once
// The test build of the cloud library (libskyconf-testing.so) made ready for a
// test: loaded by path as the program loads its library, trusting the test's
// root and, where asked, ending each request within a shorter bound.
#include <cstdint>
#include <string>

namespace testkit {

// Loads the library at `path` and sets its seams: the root in `caFile` is
// trusted, each request ends within `requestMs` (0: the standard bound). The
// library stays loaded for the process's life, as the program keeps it, so a
// later load of the same path (CNvxModule::Load) gets this instance with these
// settings. False, with why in *error, when the library or a seam is missing.
bool PrepareSkyconfTestLibrary(const std::string& path, const std::string& caFile, std::uint32_t requestMs = 0,
                               std::string* error = nullptr);

}  // namespace testkit
