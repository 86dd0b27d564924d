/*
 * Sends one HTTP request over a connection of its own and hands the reply body to the caller's
 * callback piece by piece. http_request_send clears the reply fields, builds the head, picks a TLS
 * or TCP network and runs Exchange, which connects, writes, collects the reply head and gives the
 * bytes read past it to a BodyReader. One RequestClock, started before connecting, is shared by
 * these steps, and the reader moves its deadline on with the bytes delivered. Both the head and
 * the body are read through ReadWithin, so the deadline and the caller's wait callback are looked
 * at in one place.
 */
#include "skyconf/HttpClient.h"

#include "skyconf/IotNetwork.h"

#include <algorithm>
#include <chrono>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

constexpr std::size_t kHeadBufferSize = 2048;
// One less than piece_ holds, because Deliver writes a zero after the body bytes.
constexpr std::size_t kPieceSize = 2047;
constexpr std::uint32_t kWriteTimeoutMs = 5000;
constexpr std::uint32_t kTlsHandshakeMs = 10000;
constexpr std::uint32_t kTcpRoundMs = 20;
// Bounds one silence, not the whole reply: each ReadWithin call starts the wait afresh.
constexpr std::uint32_t kReadWaitMs = 3000;
constexpr std::size_t kMaxChunkLine = 256;
// How often a waiting request looks at its deadline and asks its caller.
constexpr std::uint32_t kPollMs = 250;
constexpr std::uint32_t kStandardDeadlineMs = 20000;
// ReadWithin gives this when the caller's wait callback ended the request.
constexpr int kStoppedByCaller = INT_MIN;

// Atomic, so one thread may set it while another creates requests. A request copies the value when
// it is constructed, so a later change does not reach it.
std::atomic<std::uint32_t> g_defaultDeadlineMs{kStandardDeadlineMs};

// Object stores sign the Host header as given in their links, without a port.
constexpr const char* kBareHostFragments[] = {".aliyuncs.com", ".amazonaws.com"};

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsNoCase(std::string_view text, std::string_view fragment) {
    if (fragment.size() > text.size()) return false;
    for (std::size_t i = 0; i + fragment.size() <= text.size(); ++i)
        if (AsciiEqualsNoCase(text.data() + i, fragment.size(), fragment.data(), fragment.size())) return true;
    return false;
}

// A header field must not break the request into more lines.
bool IsHeaderSafe(const char* text, bool allowSpace) {
    for (const char* p = text; *p; ++p) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the
        // cast lets them pass.
        unsigned char c = static_cast<unsigned char>(*p);
        // CR and LF are below 0x20, so they are refused even where a space is allowed.
        if (c < 0x20 || c == 0x7f || (!allowSpace && c == ' ')) return false;
    }
    return true;
}

// The times of a request, on the request's clock: its deadline from the
// start, moved on by the body bytes delivered when the request names a
// minimum rate, and the shorter waits within it.
class RequestClock {
public:
    // A moment on the request's clock that has or has not come.
    class Moment {
    public:
        Moment(const RequestClock& clock, std::uint64_t at) : clock_(&clock), at_(at) {}
        bool Passed() const { return clock_->Now() >= at_; }
        std::uint32_t LeftMs() const {
            const std::uint64_t now = clock_->Now();
            // The clamp keeps the 64-bit difference within 32 bits: a moment further off than
            // about 74 hours simply reads as that far.
            return now >= at_ ? 0 : static_cast<std::uint32_t>(std::min<std::uint64_t>(at_ - now, 0xFFFFFFF));
        }

    private:
        const RequestClock* clock_;
        std::uint64_t at_;
    };

    explicit RequestClock(const http_request& req)
        : now_(req.clock_ms), start_(Now()), deadlineMs_(req.deadline_ms), rate_(req.min_rate) {}

    std::uint64_t Now() const {
        if (now_) return now_();
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              IotTimer::Clock::now().time_since_epoch())
                                              .count());
    }
    Moment After(std::uint32_t ms) const { return Moment(*this, Now() + ms); }
    void Delivered(std::uint64_t bytes) { bytes_ += bytes; }
    bool Expired() const { return deadlineMs_ != 0 && Now() >= End(); }
    // Milliseconds to the deadline (0xFFFFFFF without one).
    std::uint32_t LeftMs() const {
        if (deadlineMs_ == 0) return 0xFFFFFFF;
        return Moment(*this, End()).LeftMs();
    }
    // The time left as a timer of the system's clock, for the network's own waits.
    IotTimer Timer() const {
        if (deadlineMs_ == 0) return IotTimer::At(IotTimer::Clock::time_point::max());
        // The deadline may run on the caller's clock, whose values mean nothing to IotTimer, so
        // only the distance to it is carried over. The result is a snapshot: bytes delivered later
        // do not move it.
        return IotTimer::FromMs(LeftMs());
    }

private:
    // Worked out anew at each call, since bytes_ grows. With deadlineMs_ 20000, rate_ 1024 and
    // 10240 bytes delivered, the end is start_ + 20000 + 10000. A rate_ of 0 must skip the
    // division.
    std::uint64_t End() const { return start_ + deadlineMs_ + (rate_ != 0 ? bytes_ * 1000 / rate_ : 0); }

    // Must stay declared before start_: members are initialised in this order, and start_ calls
    // Now(), which reads now_.
    std::uint64_t (*now_)();
    std::uint64_t start_;
    std::uint32_t deadlineMs_;
    std::uint32_t rate_;
    std::uint64_t bytes_ = 0;
};

// One read of what the server sends: waits in short rounds up to `waitMs` of
// the request's clock (and never past the request's end), asking the caller
// between rounds. Bytes read (> 0), 0 when the server closed, -11 when nothing
// came in time, another code, or kStoppedByCaller with the callback's answer
// in *stopped.
int ReadWithin(IotNetwork& net, http_request& req, const RequestClock& clock, std::uint8_t* buffer,
               std::size_t capacity, std::uint32_t waitMs, int* stopped) {
    const RequestClock::Moment wait = clock.After(waitMs);
    // Asked before a read, so an expired request reads nothing more, and after an empty round, so
    // the caller is not asked about a wait that is already over.
    const auto up = [&] { return wait.Passed() || clock.Expired(); };
    for (;;) {
        if (up()) return kNetReadTimeout;
        // The shortest bound wins: with 3000 ms to wait but 100 ms to the deadline, the round is
        // 100 ms. The clock may move between the check above and this line and leave 0, hence the
        // floor of 1.
        const std::uint32_t round = std::max<std::uint32_t>(1, std::min({kPollMs, wait.LeftMs(), clock.LeftMs()}));
        const int n = net.ReadSome(buffer, capacity, round);
        // Bytes, a close and errors go straight back; only an empty round leads on to the wait
        // callback, so it is not asked while data keeps arriving.
        if (n != kNetReadTimeout) return n;
        if (up()) return kNetReadTimeout;
        if (req.on_wait) {
            if (const int r = req.on_wait(&req); r != 0) {
                *stopped = r;
                return kStoppedByCaller;
            }
        }
    }
}

// Reads the reply after its head, handing the body to the caller's callback.
class BodyReader {
public:
    // `pending` holds the body bytes that arrived in the same reads as the head; without them the
    // body would lose its start.
    BodyReader(IotNetwork& net, http_request& req, RequestClock& clock, std::string pending)
        : net_(net), req_(req), clock_(clock), pending_(std::move(pending)) {}

    int Run() {
        int ret;
        // Chunked framing goes first, so a Content-Length sent beside it is not used to measure
        // the body.
        if (AsciiEqualsNoCase(req_.transfer_encoding, std::strlen(req_.transfer_encoding), "chunked", 7))
            ret = Chunked();
        else if (req_.has_content_length)
            ret = Delimited(static_cast<std::uint32_t>(req_.content_length));
        else
            ret = ToClose();
        // kStoppedByCaller is only an internal mark; the caller gets the nonzero value its own
        // callback returned, kept in stopped_.
        return ret == kStoppedByCaller ? stopped_ : ret;
    }

private:
    // Reads more into pending_: > 0 bytes added, 0 peer closed, < 0 a code. A
    // server silent for 3 s, or past the request's end, gives -11.
    int Fill() {
        std::uint8_t buffer[kPieceSize];
        int n = ReadWithin(net_, req_, clock_, buffer, sizeof(buffer), kReadWaitMs, &stopped_);
        if (n > 0) pending_.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
        return n;
    }

    // Copies the bytes into piece_ so that a zero can follow them. `size` must not exceed
    // kPieceSize, which each caller ensures. The piece holds only until the next delivery
    // overwrites it.
    int Deliver(const char* data, std::size_t size, bool finish) {
        std::memcpy(piece_, data, size);
        piece_[size] = 0;
        req_.piece = piece_;
        req_.size = static_cast<std::uint32_t>(size);
        req_.finish = finish ? 1 : 0;
        // The callback runs before offset is advanced, so it sees where this piece starts: 0 for
        // the first, 2047 for the one after a full first piece.
        int ret = req_.on_body(&req_);
        req_.offset += static_cast<std::uint32_t>(size);
        // Counted before the deadline check below, so that with a minimum rate this piece has
        // already earned its extra time.
        clock_.Delivered(size);
        // A reply still coming when its time is up is not waited for.
        if (ret == 0 && !finish && clock_.Expired()) return kNetReadTimeout;
        return ret;
    }

    int Delimited(std::uint32_t length) {
        std::uint32_t delivered = 0;
        // An empty body still gives one call with finish set, so the callback learns that the
        // reply has ended.
        if (length == 0) return Deliver("", 0, true);
        for (;;) {
            if (pending_.empty()) {
                int n = Fill();
                if (n == 0) return kNetReadError;  // cut short: the body is incomplete
                if (n < 0) return n;
            }
            // Never takes more than the length still owed: with 10 bytes owed and 14 pending, 10
            // are delivered as the last piece and the other 4 are dropped with the reader.
            std::size_t take = std::min<std::size_t>({pending_.size(), kPieceSize, length - delivered});
            bool last = delivered + take == length;
            int ret = Deliver(pending_.data(), take, last);
            pending_.erase(0, take);
            delivered += static_cast<std::uint32_t>(take);
            if (ret != 0 || last) return ret;
        }
    }

    int ToClose() {
        for (;;) {
            if (!pending_.empty()) {
                std::size_t take = std::min(pending_.size(), kPieceSize);
                // finish stays 0 even if this turns out to be the final data, because the end is
                // known only once the peer closes.
                int ret = Deliver(pending_.data(), take, false);
                pending_.erase(0, take);
                if (ret != 0) return ret;
                continue;
            }
            int n = Fill();
            // With neither a length nor chunks, the close is the only sign of the end. It is
            // reported as an empty last piece and counts as success.
            if (n == 0) return Deliver("", 0, true);
            if (n < 0) return n;
        }
    }

    // One line without its CR LF; false with *code set when it cannot be read.
    bool ReadLine(std::string* line, int* code) {
        for (;;) {
            // Searches all of pending_ again after each Fill, so a CR and LF that arrive in
            // separate reads are still found together.
            std::size_t end = pending_.find("\r\n");
            if (end != std::string::npos && end <= kMaxChunkLine) {
                line->assign(pending_, 0, end);
                pending_.erase(0, end + 2);
                return true;
            }
            // Reached with no line end yet, or with one beyond the limit. Either way more than 256
            // bytes are held, so giving up here keeps an endless line from growing pending_.
            if (pending_.size() > kMaxChunkLine) {
                *code = kHttpMalformed;
                return false;
            }
            int n = Fill();
            if (n <= 0) {
                *code = n == 0 ? kNetReadError : n;
                return false;
            }
        }
    }

    int Chunked() {
        for (;;) {
            std::string line;
            int code = 0;
            if (!ReadLine(&line, &code)) return code;
            // Hex digits up to the first other character (extensions are ignored).
            std::uint64_t size = 0;
            std::size_t digits = 0;
            for (char c : line) {
                int v = (c >= '0' && c <= '9') ? c - '0' : (AsciiLower(c) >= 'a' && AsciiLower(c) <= 'f') ? AsciiLower(c) - 'a' + 10 : -1;
                // Stops at the first character that is not a hex digit: "1a;x" gives 1 * 16 + 10 =
                // 26.
                if (v < 0) break;
                size = size * 16 + static_cast<std::uint64_t>(v);
                // Eight digits keep the size within 32 bits. Leading zeros count as digits too.
                if (++digits > 8) return kHttpMalformed;
            }
            if (digits == 0) return kHttpMalformed;
            // The zero-size chunk ends the body. Trailer lines after it are not read, which is
            // harmless because the connection is not used again.
            if (size == 0) return Deliver("", 0, true);
            while (size > 0) {
                if (pending_.empty()) {
                    int n = Fill();
                    if (n == 0) return kNetReadError;
                    if (n < 0) return n;
                }
                // A chunk need not arrive whole, nor match a piece: a chunk of 5000 bytes goes out
                // in at least three pieces, while bytes of the next size line stay in pending_.
                std::size_t take = std::min<std::uint64_t>({pending_.size(), kPieceSize, size});
                int ret = Deliver(pending_.data(), take, false);
                pending_.erase(0, take);
                size -= take;
                if (ret != 0) return ret;
            }
            // Chunk data is followed by a bare CR LF. Any text before it means that the size and
            // the data disagree, and the next size line could not be trusted to start where
            // expected.
            if (!ReadLine(&line, &code)) return code;
            if (!line.empty()) return kHttpMalformed;
        }
    }

    IotNetwork& net_;
    http_request& req_;
    RequestClock& clock_;
    std::string pending_;
    int stopped_ = 0;
    char piece_[kPieceSize + 1];
};

// Status line and the two headers the client acts on.
bool ParseHead(const char* head, std::size_t length, http_request& req) {
    // Twelve characters are the least that hold a status, as in "HTTP/1.1 200": the space is at
    // index 8 and the digits at 9 to 11. The minor version at index 7 is not checked.
    if (length < 12 || std::strncmp(head, "HTTP/1.", 7) != 0 || head[8] != ' ') return false;
    unsigned status = 0;
    for (int i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') return false;
        status = status * 10 + static_cast<unsigned>(head[i] - '0');
    }
    req.status = status;

    std::string value;
    if (http_find_header(head, length, "Content-Length", &value)) {
        // Ten digits are enough for the largest value accepted below and cannot overflow the
        // 64-bit sum.
        if (value.empty() || value.size() > 10) return false;
        std::uint64_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return false;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        // content_length is a signed 32-bit field, so a larger length is refused rather than
        // wrapped.
        if (n > 0x7FFFFFFF) return false;
        req.content_length = static_cast<std::int32_t>(n);
        req.has_content_length = true;
    }
    if (http_find_header(head, length, "Transfer-Encoding", &value)) {
        // Cuts the value to the 15 characters the field holds; "chunked" fits whole.
        std::snprintf(req.transfer_encoding, sizeof(req.transfer_encoding), "%s", value.c_str());
    }
    return true;
}

int Exchange(IotNetwork& net, http_request& req, const std::string& head, const void* body, int bodyLength) {
    // Started before connecting, so the time spent on the connection counts against the deadline.
    RequestClock clock(req);
    net.SetConnectDeadline(clock.Timer());
    int ret = net.Connect();
    if (ret != 0) return ret;

    // Called anew for each write: head and body each get up to 5 s, but no more than is left of
    // the whole request.
    const auto writeTimer = [&clock] { return IotTimer::Earlier(IotTimer::FromMs(kWriteTimeoutMs), clock.Timer()); };
    ret = net.Write(reinterpret_cast<const std::uint8_t*>(head.data()), head.size(), writeTimer());
    if (ret != 0) return ret;
    if (body && bodyLength > 0) {
        ret = net.Write(static_cast<const std::uint8_t*>(body), static_cast<std::size_t>(bodyLength), writeTimer());
        if (ret != 0) return ret;
    }

    // The head must end within the buffer and before the deadline.
    char buffer[kHeadBufferSize];
    std::size_t used = 0;
    std::size_t headEnd = 0;
    // The head's time starts once the request has been written, so a slow connection or upload
    // does not use it up.
    const RequestClock::Moment headDeadline = clock.After(req.head_timeout_ms);
    for (;;) {
        // One byte is kept for the zero. 2047 bytes without a blank line mean the head is too
        // long, and reading on would ask for 0 bytes.
        if (used >= kHeadBufferSize - 1) return kHttpMalformed;
        int stopped = 0;
        int n = ReadWithin(net, req, clock, reinterpret_cast<std::uint8_t*>(buffer) + used, kHeadBufferSize - 1 - used,
                           std::min(kReadWaitMs, std::max<std::uint32_t>(1, headDeadline.LeftMs())), &stopped);
        if (n == kStoppedByCaller) return stopped;
        if (n == 0) return kNetReadError;
        if (n == kNetReadTimeout) {
            if (headDeadline.Passed() || clock.Expired()) return kNetReadTimeout;
            continue;
        }
        if (n < 0) return n;
        used += static_cast<std::size_t>(n);
        buffer[used] = 0;
        std::string_view view(buffer, used);
        // Looks from the start of the buffer each time, since the four bytes of the blank line may
        // be split between reads.
        std::size_t pos = view.find("\r\n\r\n");
        if (pos != std::string_view::npos) {
            headEnd = pos + 4;
            break;
        }
        // A head that comes a byte at a time still has to be complete in time.
        if (headDeadline.Passed() || clock.Expired()) return kNetReadTimeout;
    }
    if (!ParseHead(buffer, headEnd, req)) return kHttpMalformed;
    // Without a body callback the request is done once the head is parsed: status and headers are
    // set, and the body is left unread.
    if (!req.on_body) return 0;
    BodyReader reader(net, req, clock, std::string(buffer + headEnd, used - headEnd));
    return reader.Run();
}

}  // namespace

std::uint32_t HttpDefaultDeadlineMs() { return g_defaultDeadlineMs.load(); }

// 0 restores the standard bound instead of removing it; only a request's own deadline_ms of 0
// means no bound.
void SetHttpDefaultDeadlineMs(std::uint32_t ms) { g_defaultDeadlineMs = ms == 0 ? kStandardDeadlineMs : ms; }

// Takes lengths rather than relying on a terminating zero, because callers pass slices of larger
// buffers. Bytes outside A to Z must match exactly.
bool AsciiEqualsNoCase(const char* a, std::size_t lengthA, const char* b, std::size_t lengthB) {
    if (lengthA != lengthB) return false;
    for (std::size_t i = 0; i < lengthA; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

bool http_find_header(const char* head, std::size_t length, const char* name, std::string* value) {
    std::string_view text(head, length);
    std::size_t nameLength = std::strlen(name);
    std::size_t pos = text.find("\r\n");  // skip the status line
    while (pos != std::string_view::npos) {
        std::size_t start = pos + 2;
        std::size_t end = text.find("\r\n", start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t colon = line.find(':');
        // The name must reach right up to the colon, so "Length" does not match "Content-Length:
        // 5". The blank line that ends a head has no colon and is passed over.
        if (colon != std::string_view::npos && AsciiEqualsNoCase(line.data(), colon, name, nameLength)) {
            std::string_view v = line.substr(colon + 1);
            while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
            while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
            value->assign(v);
            return true;
        }
        // The end of this line is the start mark of the next; npos after an unterminated last line
        // ends the loop.
        pos = end;
    }
    return false;
}

bool http_build_head(const http_request& req, const void* body, int bodyLength, const char* contentType,
                     std::string* head) {
    const char* cookie = req.cookie ? req.cookie : "";
    // The null checks come first because the later tests read through these pointers. The path
    // must start with '/', as it goes into the request line unchanged.
    if (!req.path || !req.host || req.path[0] != '/' || !*req.host || !IsHeaderSafe(req.path, false) ||
        !IsHeaderSafe(req.host, false) || !IsHeaderSafe(cookie, true))
        return false;
    char text[kHeadBufferSize];
    int n;
    // The pointer, not the length, chooses the method: a non-null body with length 0 is a POST
    // with Content-Length 0, while a null body gives a GET and ignores bodyLength and contentType.
    if (body) {
        if (bodyLength < 0 || !contentType || !IsHeaderSafe(contentType, true)) return false;
        n = std::snprintf(text, sizeof(text), "POST %s HTTP/1.1\r\nHost: %s:%d\r\n%s: %u\r\n%s: %s\r\nCookie: %s\r\n\r\n",
                          req.path, req.host, req.port, "Content-Length", static_cast<unsigned>(bodyLength),
                          "Content-Type", contentType, cookie);
    } else {
        bool bare = false;
        // One match anywhere in the host is enough: "b.aliyuncs.com" is sent without its port,
        // while "h" with port 8080 is sent as "h:8080".
        for (const char* fragment : kBareHostFragments) bare = bare || ContainsNoCase(req.host, fragment);
        if (bare)
            n = std::snprintf(text, sizeof(text), "GET %s HTTP/1.1\r\nHost: %s\r\nCookie: %s\r\n\r\n", req.path,
                              req.host, cookie);
        else
            n = std::snprintf(text, sizeof(text), "GET %s HTTP/1.1\r\nHost: %s:%d\r\nCookie: %s\r\n\r\n", req.path,
                              req.host, req.port, cookie);
    }
    // A cut head would be a different request: refuse it instead.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof(text)) return false;
    head->assign(text, static_cast<std::size_t>(n));
    return true;
}

int http_request_send(http_request& req, const void* body, int bodyLength, const char* contentType) {
    // Clears what an earlier use of the same request left behind, so a failure before the reply
    // head shows status 0 and not an old result. ParseHead relies on this too, since it sets the
    // header fields only when the headers are present.
    req.status = 0;
    req.content_length = 0;
    req.has_content_length = false;
    req.transfer_encoding[0] = 0;
    req.offset = 0;
    req.size = 0;
    req.finish = 0;
    std::string head;
    if (!http_build_head(req, body, bodyLength, contentType, &head)) return kHttpMalformed;

    // Checked after the head is formed but before a network is made, so a request already stopped
    // opens no connection.
    if (req.stop && req.stop->Stopped()) return kNetStopped;
    std::unique_ptr<IotNetwork> net;
    // A null scheme means plain TCP. The comparison minds case and looks at the first five
    // characters only.
    if (req.scheme && std::strncmp(req.scheme, "https", 5) == 0)
        net = MakeTlsNetwork(req.host, req.port, kTlsHandshakeMs);
    else
        net = MakeTcpNetwork(req.host, req.port, kTcpRoundMs);
    // Must come before Exchange, so that the stop is in place while connecting as well.
    net->SetStop(req.stop);
    int ret = Exchange(*net, req, head, body, bodyLength);
    net->Disconnect();
    return ret;
}

int ParseUrl(const char* url, UrlParts* out) {
    if (!url || !out) return -2;
    *out = UrlParts{};
    std::string_view text(url);
    std::size_t sep = text.find("://");
    if (sep == std::string_view::npos) return -1;
    std::string_view scheme = text.substr(0, sep);
    std::size_t slash = text.find('/', sep + 3);
    if (slash == std::string_view::npos) return -1;
    std::string_view authority = text.substr(sep + 3, slash - sep - 3);
    std::string_view path = text.substr(slash);
    std::string_view host = authority;
    int port = scheme == "https" ? 443 : 80;
    std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        std::string_view digits = authority.substr(colon + 1);
        // At most five digits, so the sum below stays at or under 99999 and cannot overflow before
        // the range check.
        if (digits.empty() || digits.size() > 5) return -1;
        port = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return -1;
            port = port * 10 + (c - '0');
        }
        if (port < 1 || port > 65535) return -1;
    }
    // Every part must fit its field with its terminating zero.
    if (scheme.empty() || scheme.size() >= sizeof(out->scheme) || host.empty() || host.size() >= sizeof(out->host) ||
        path.size() >= sizeof(out->path))
        return -1;
    // The copies write no terminator: *out was zeroed above and each part is shorter than its
    // field, so a zero already follows. Nothing is copied until every check has passed, so a
    // result of -1 leaves *out at its defaults.
    std::memcpy(out->scheme, scheme.data(), scheme.size());
    std::memcpy(out->host, host.data(), host.size());
    std::memcpy(out->path, path.data(), path.size());
    out->port = port;
    return 0;
}
