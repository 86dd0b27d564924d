#pragma once
// Helpers shared by the cloud client tests: device ids, JSON text and the fake
// cloud's request log.
#include "testkit/cloud/FakeCloudService.h"

#include <json/json.h>

#include <cstdint>
#include <cstdio>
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

}  // namespace cloudtest
