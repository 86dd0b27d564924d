/*
 * Logs in over HTTPS to obtain the MQTT broker's address and a token. mqtt_auth_request builds a
 * JSON body from the account and device lists, posts it with an HttpResponseSink gathering the
 * reply as text, and has the parser write host, port and token back into the same info.
 */
#include "skyconf/CloudLog.h"
#include "skyconf/Communication.h"
#include "skyconf/HttpClient.h"
#include "skyconf/HttpResponseSink.h"

#include <json/json.h>

#define JSMN_STATIC
#include <jsmn.h>

#include <cstring>

namespace {

// A reply that needs more tokens makes jsmn_parse return a negative code and is refused.
constexpr unsigned kMaxTokens = 64;

// Compares by length first, because token text is not zero-terminated.
bool TokenIs(const char* text, const jsmntok_t& t, const char* word) {
    std::size_t n = std::strlen(word);
    return t.type == JSMN_STRING && static_cast<std::size_t>(t.end - t.start) == n &&
           std::memcmp(text + t.start, word, n) == 0;
}

}  // namespace

std::string mqtt_auth_build_body(const MqttAuthInfo& info) {
    Json::Value body;
    body["username"] = AnsiToUtf8(info.username);
    body["password"] = AnsiToUtf8(info.password);
    Json::Value devices(Json::arrayValue);
    for (std::size_t i = 0; i < info.devids.size() && i < MqttAuthInfo::kMaxDevices; ++i) {
        Json::Value dev;
        // The two lists are paired by index; a device without a type is sent with an empty one.
        dev["devtype"] = AnsiToUtf8(i < info.devtypes.size() ? info.devtypes[i] : std::string());
        dev["devid"] = AnsiToUtf8(info.devids[i]);
        devices.append(dev);
    }
    body["devices"] = devices;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, body);
}

// Scans the tokens in pairs instead of building a tree. Host and port are required, a token is
// not. Fields are written as they are met, so info is meaningful only after true.
bool mqtt_auth_parse_reply(const char* text, std::size_t length, MqttAuthInfo& info) {
    jsmn_parser parser;
    jsmn_init(&parser);
    jsmntok_t tokens[kMaxTokens];
    int count = jsmn_parse(&parser, text, length, tokens, kMaxTokens);
    if (count < 0) {
        CLOUD_ERR("mqtt auth reply: tokeniser error %d", count);
        return false;
    }
    bool haveHost = false, havePort = false;
    // Token 0 is the outer object. In {"port":"1883"} token 1 is the key and token 2 its value,
    // without the quotes, so a quoted port reads like a plain number.
    for (int i = 1; i + 1 < count; ++i) {
        const jsmntok_t& value = tokens[i + 1];
        std::size_t n = static_cast<std::size_t>(value.end - value.start);
        const char* v = text + value.start;
        if (TokenIs(text, tokens[i], "token")) {
            info.token.assign(v, n);
        } else if (TokenIs(text, tokens[i], "host")) {
            // The host must fit its field with its terminating zero.
            if (n == 0 || n >= sizeof(info.host)) {
                CLOUD_ERR("mqtt auth reply: broker host of %u characters refused", static_cast<unsigned>(n));
                return false;
            }
            std::memset(info.host, 0, sizeof(info.host));
            std::memcpy(info.host, v, n);
            haveHost = true;
        } else if (TokenIs(text, tokens[i], "port")) {
            // A number or a text holding one.
            long port = 0;
            // Five digits at most keep the sum within 99999, so it cannot overflow before the
            // range check.
            if (n == 0 || n > 5) return false;
            for (std::size_t k = 0; k < n; ++k) {
                if (v[k] < '0' || v[k] > '9') return false;
                port = port * 10 + (v[k] - '0');
            }
            if (port < 1 || port > 65535) return false;
            info.port = static_cast<std::int32_t>(port);
            havePort = true;
        }
    }
    return haveHost && havePort;
}

// Returns 0 on success, 1 for status 400, 2 for 404, and 3 for a failed request, another status or
// a reply that does not parse.
int mqtt_auth_request(MqttAuthInfo& info, const char* host, std::uint16_t port) {
    const std::string body = mqtt_auth_build_body(info);
    HttpResponseSink sink;
    http_request req;
    req.scheme = "https";
    req.host = host;
    req.port = port;
    req.path = "/v1/userLogin";
    req.cookie = "";
    req.user = &sink;
    req.on_body = http_request_on_body_string;
    int ret = http_request_send(req, body.data(), static_cast<int>(body.size()), "application/json");
    if (ret != 0) {
        CLOUD_ERR("mqtt auth request to %s:%u failed, ret=%d", host ? host : "", port, ret);
        return 3;
    }
    if (req.status == 400) return 1;
    if (req.status == 404) return 2;
    if (req.status != 200) return 3;
    return mqtt_auth_parse_reply(sink.text.data(), sink.text.size(), info) ? 0 : 3;
}
