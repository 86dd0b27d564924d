#pragma once
// Helpers shared by the cloud client tests: device ids, JSON text and the fake
// cloud's request log.
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/Wait.h"

#include <json/json.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <sstream>
#include <string>
#include <vector>

namespace cloudtest {

// A device id whose first byte is the low byte of the sum of the other nine.
inline std::string ValidId(std::uint8_t seed) {
    std::uint8_t b[10];
    unsigned sum = 0;
    for (int i = 1; i < 10; ++i) sum += (b[i] = static_cast<std::uint8_t>(seed + i * 7));
    b[0] = static_cast<std::uint8_t>(sum & 0xFF);
    char text[21];
    for (int i = 0; i < 10; ++i) std::snprintf(text + i * 2, 3, "%02X", b[i]);
    return text;
}

inline std::string Write(const Json::Value& v) {
    Json::StreamWriterBuilder b;
    b["indentation"] = "";
    return Json::writeString(b, v);
}

// The requests the fake cloud received, one JSON object each.
inline std::vector<Json::Value> Requests(const testkit::FakeCloudService& service) {
    std::vector<Json::Value> out;
    std::istringstream in(service.Requests());
    Json::CharReaderBuilder b;
    for (std::string line; std::getline(in, line);) {
        Json::Value v;
        std::string errs;
        std::istringstream one(line);
        if (Json::parseFromStream(b, one, &v, &errs)) out.push_back(v);
    }
    return out;
}

// The result of a call that must return. A library that deadlocked cannot be
// torn down (its threads wait for each other for ever), so the program ends
// here, failed, instead of hanging until the test run's own limit.
template <class T>
T MustEnd(std::future<T>& call, const char* what) {
    if (call.wait_for(testkit::kHangBound) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s never ended: the cloud library is deadlocked\n", what);
        std::fflush(stderr);
        std::_Exit(1);
    }
    return call.get();
}

}  // namespace cloudtest
