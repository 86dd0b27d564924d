// The test build's seams: linked into libskyconf-testing.so only.
#include "skyconf/tests/NvxTestSeams.h"

#include "skyconf/HttpClient.h"
#include "skyconf/IotNetwork.h"

#include <string>

NVX_API void NVX_TestTrustRoot(const char* pemFile) { SetTlsCaFile(pemFile ? pemFile : std::string()); }

NVX_API void NVX_TestRequestTime(std::uint32_t ms) { SetHttpDefaultDeadlineMs(ms); }
