#pragma once
// A small HTTP/1.1 client: one request per connection, TLS for "https", plain TCP
// otherwise; the reply body goes piece by piece to a callback of the caller.
#include <cstddef>
#include <cstdint>
#include <string>

class NetStop;
struct http_request;
using http_body_callback = int (*)(http_request*);

// The bound of a whole request unless the request sets its own; tests shorten it.
std::uint32_t HttpDefaultDeadlineMs();
void SetHttpDefaultDeadlineMs(std::uint32_t ms);

// One request, on the caller's stack; zero-initialised.
struct http_request {
    // Set by the caller.
    const char* cookie = nullptr;  // null sends an empty Cookie header
    std::uint16_t port = 0;
    const char* path = nullptr;
    const char* scheme = nullptr;
    const char* host = nullptr;
    void* user = nullptr;
    http_body_callback on_body = nullptr;  // a nonzero return ends the request with it
    std::uint32_t head_timeout_ms = 5000;  // until the reply head must be complete
    // The whole request, from the connection to the last byte of the reply; a
    // server that trickles its answer cannot stretch it. 0: no bound.
    std::uint32_t deadline_ms = HttpDefaultDeadlineMs();
    // For downloads: every body byte delivered moves the deadline on by
    // 1/min_rate s, so a large file that keeps coming at this many bytes per
    // second or more gets its time, a stalled one does not. 0: fixed deadline.
    std::uint32_t min_rate = 0;
    // Called about every 250 ms while the client waits for the server; a
    // nonzero return ends the request with it (a caller's cancel).
    http_body_callback on_wait = nullptr;
    // Lets another thread end the request at once (null: nobody). A stopped
    // request gives kNetStopped, or the code of the read it cut short.
    NetStop* stop = nullptr;
    // The clock the request's times run on (the head's time, the silence
    // bound, the deadline), in milliseconds; null: the monotonic clock. A
    // caller with a clock of its own decides when those times are up.
    std::uint64_t (*clock_ms)() = nullptr;

    // Set by the client.
    std::uint32_t status = 0;
    std::int32_t content_length = 0;  // 0 when absent
    bool has_content_length = false;
    char transfer_encoding[16] = {};
    // For on_body: the piece (the byte after it is 0), its offset in the body, its
    // size, and 1 on the last piece.
    const char* piece = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint8_t finish = 0;
};

// Results beside the network codes (IotNetwork.h).
inline constexpr int kHttpMalformed = -1;  // request not formed, or reply head malformed or too long

// Sends the request: a GET without a body, a POST with one. 0 when the reply was
// read whole (whatever its status), a negative network code, kHttpMalformed, or
// the nonzero value the body or wait callback returned. A reply head that does
// not come within head_timeout_ms, a reply that stops for 3 s, and a request
// past its deadline give -11; a body cut short by the peer gives -12.
int http_request_send(http_request& request, const void* body, int bodyLength, const char* contentType);

// The request head as sent, or false when the request cannot be formed (a field
// holds control characters or spaces, or the head exceeds 2047 bytes).
bool http_build_head(const http_request& request, const void* body, int bodyLength, const char* contentType,
                     std::string* head);

// The value of the first header `name` (compared without regard to ASCII case) in
// a reply head; false when the head has none.
bool http_find_header(const char* head, std::size_t length, const char* name, std::string* value);

// Parts of a URL, each zero-terminated.
struct UrlParts {
    std::int32_t port = 0;
    char scheme[8] = {};
    char host[64] = {};
    char path[512] = {};
};

// 0 parsed, -1 malformed (no "://", no path, a part too long for its field, a bad
// port), -2 null argument.
int ParseUrl(const char* url, UrlParts* out);

// ASCII-only comparison without regard to case (header names, host names).
bool AsciiEqualsNoCase(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB);
