/*
 * Looks up two setter functions by name in a library opened at run time and hands them the
 * caller's root file and time bound. Both are resolved before either is called, so a library that
 * lacks one is left with its settings untouched.
 */
#include "testkit/cloud/SkyconfTestLibrary.h"

#include "skyconf/tests/NvxTestSeams.h"

#include <dlfcn.h>

namespace testkit {

bool PrepareSkyconfTestLibrary(const std::string& path, const std::string& caFile, std::uint32_t requestMs,
                               std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    // Never closed: the library runs its threads to the process's end.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // RTLD_NOW resolves the library's undefined functions here, so an unmet one fails now, not
    // mid-test.
    if (!handle) return fail(dlerror());
    auto trust = reinterpret_cast<decltype(&NVX_TestTrustRoot)>(dlsym(handle, "NVX_TestTrustRoot"));
    auto bound = reinterpret_cast<decltype(&NVX_TestRequestTime)>(dlsym(handle, "NVX_TestRequestTime"));
    if (!trust || !bound) return fail(path + " has no test seams: it is not the test build of the library");
    trust(caFile.c_str());
    bound(requestMs);
    return true;
}

}  // namespace testkit
