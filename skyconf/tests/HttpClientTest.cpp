/*
 * Runs http_request_send against loopback servers that play scripted replies, and checks the
 * result code, the status and the body pieces handed to the callback. A handler lambda plays the
 * server at the same time as the test makes the blocking request, so values that both sides touch
 * during a transfer are atomics. Replies cover body framing, malformed and truncated input,
 * callers that stop the transfer, TLS verification, and peers that stall, trickle or flood. Time
 * limits are checked with real short deadlines, except in the minimum-rate test, where the server
 * moves a fake clock.
 */
#include "skyconf/HttpClient.h"
#include "skyconf/IotNetwork.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/RawPeer.h"

#include <gtest/gtest.h>

#include "testkit/Wait.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using testkit::RawPeer;

namespace {

// Arguments of one body callback, kept so that a test can check how the body was cut up as well as
// its bytes.
struct Piece {
    std::uint32_t offset;
    std::uint32_t size;
    bool finish;
};

// Reached through the request's user pointer, so it must outlive the http_request_send call that
// fills it.
struct Collected {
    std::string body;
    std::vector<Piece> pieces;
    int stopWith = 0;  // returned from the first piece when nonzero
    bool terminated = true;
};

// Reads one byte past the piece, so the client must put a zero after the data even when the size
// is 0. One missing zero leaves terminated false for the rest of the transfer. The return value
// goes back to the client, where nonzero ends the request.
int Collect(http_request* req) {
    auto* c = static_cast<Collected*>(req->user);
    c->terminated = c->terminated && req->piece[req->size] == 0;
    c->body.append(req->piece, req->size);
    c->pieces.push_back({req->offset, req->size, req->finish != 0});
    return c->stopWith;
}

// Serves one scripted reply: the parts are sent one after another with a short
// pause, so they tend to arrive in separate reads (the outcome must not depend on it).
RawPeer::Handler Script(std::vector<std::string> parts, bool waitForClose = false) {
    // The parts are captured by value because the handler runs after Script has returned.
    return [parts, waitForClose](int fd) {
        RawPeer::RecvHttpRequest(fd, 5000);
        for (const auto& part : parts) {
            RawPeer::SendAll(fd, part);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Without this wait the handler returns after its last part. The "read to close" and "cut
        // short" replies depend on the connection ending then, as nothing else marks their end.
        if (waitForClose) RawPeer::WaitClosed(fd, 10000);
    };
}

// Sends a GET without a body and returns the client's result unchanged. The status is copied out
// on failure too, so a test can tell a reply that broke after its status line from one that never
// got that far.
int Get(RawPeer& peer, Collected* out, std::uint32_t headTimeoutMs = 5000, std::uint32_t* status = nullptr) {
    http_request req;
    req.scheme = "http";
    req.host = "127.0.0.1";
    req.port = peer.Port();
    req.path = "/file";
    req.user = out;
    req.on_body = Collect;
    req.head_timeout_ms = headTimeoutMs;
    int ret = http_request_send(req, nullptr, 0, nullptr);
    if (status) *status = req.status;
    return ret;
}

// Checks that the pieces join without gap or overlap, and that finish is set on the last one and
// no other. With at most 2047 bytes a piece, the 100000-byte body needs at least 49 of them.
void ExpectContiguous(const Collected& c) {
    std::uint32_t offset = 0;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
        EXPECT_EQ(c.pieces[i].offset, offset);
        EXPECT_LE(c.pieces[i].size, 2047u);
        EXPECT_EQ(c.pieces[i].finish, i + 1 == c.pieces.size()) << "piece " << i;
        offset += c.pieces[i].size;
    }
    EXPECT_TRUE(c.terminated);
}

}  // namespace

// The status shows how far parsing got: a bad Content-Length still reports 200, while an overlong
// or incomplete head reports 0. In "chunked split" the size line itself is cut: "1" and "0;ext=1"
// join to hex 10, so 16 bytes follow, then 3 more, giving a body of 19. Its mixed-case header also
// shows that names and the word chunked are matched without regard to case.
TEST(HttpClientTest, ReplyBodiesByFraming) {
    const std::string big(100000, 'z');
    struct Case {
        const char* name;
        std::vector<std::string> parts;
        int result;
        std::uint32_t status;
        std::string body;
    } cases[] = {
        {"length", {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "56789"}, 0, 200, "0123456789"},
        {"lower-case length", {"HTTP/1.1 200 OK\r\ncontent-length: 10\r\n\r\n01234", "56789"}, 0, 200, "0123456789"},
        {"large", {"HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", big}, 0, 200, big},
        {"empty", {"HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"}, 0, 204, ""},
        {"chunked", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}, 0, 200, "hello"},
        {"chunked split",
         {"HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n1", "0;ext=1\r\n0123456789ABCDEF\r", "\n3\r\nabc",
          "\r\n0\r\n\r\n"},
         0, 200, "0123456789ABCDEFabc"},
        {"read to close", {"HTTP/1.1 200 OK\r\n\r\nabc", "def", "ghi"}, 0, 200, "abcdefghi"},
        {"not found", {"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}, 0, 404, "not found"},
        {"cut short", {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", std::string(50, 'x')}, kNetReadError, 200,
         std::string(50, 'x')},
        {"chunked cut short", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"}, kNetReadError, 200, "hel"},
        {"bad chunk size", {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}, kHttpMalformed, 200, ""},
        {"head too long", {"HTTP/1.1 200 OK\r\nX-Pad: " + std::string(3000, 'p') + "\r\n\r\n"}, kHttpMalformed, 0, ""},
        {"no status line", {"garbage\r\n\r\n"}, kHttpMalformed, 0, ""},
        {"bad length", {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"}, kHttpMalformed, 200, ""},
        {"closed before head", {"HTTP/1.1 200 OK\r\n"}, kNetReadError, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawPeer peer(Script(c.parts));
        Collected got;
        std::uint32_t status = 0;
        ASSERT_EQ(Get(peer, &got, 5000, &status), c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(got.body, c.body);
        // A successful reply must deliver at least one piece even when its body is empty, as with
        // the 204, since finish is reported only through the callback.
        if (c.result == 0) {
            ASSERT_FALSE(got.pieces.empty());
            ExpectContiguous(got);
        } else {
            // Bytes that came before the failure are still delivered, such as "hel" of a 5-byte
            // chunk, but no piece may claim to be the end.
            for (const auto& p : got.pieces) EXPECT_FALSE(p.finish);
        }
    }
}

// The client passes on "hello" before it has seen the zero-size chunk, so the end needs a piece of
// its own: offset 5, size 0, finish set.
TEST(HttpClientTest, ChunkedEndsWithAnEmptyFinishingPiece) {
    RawPeer peer(Script({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"}));
    Collected got;
    ASSERT_EQ(Get(peer, &got), 0);
    ASSERT_EQ(got.pieces.size(), 2u);
    EXPECT_EQ(got.pieces[0].offset, 0u);
    EXPECT_EQ(got.pieces[0].size, 5u);
    EXPECT_FALSE(got.pieces[0].finish);
    EXPECT_EQ(got.pieces[1].offset, 5u);
    EXPECT_EQ(got.pieces[1].size, 0u);
    EXPECT_TRUE(got.pieces[1].finish);
}

TEST(HttpClientTest, LateHeadIsATimeOut) {
    // The server never answers; it only waits until the client gives up and closes.
    RawPeer peer(Script({}, true));
    Collected got;
    // The head limit of 300 ms is far below the 10 seconds the peer is ready to wait, so it is the
    // client that gives up.
    EXPECT_EQ(Get(peer, &got, 300), kNetReadTimeout);
    EXPECT_TRUE(got.pieces.empty());
}

// The callback's 7 becomes the result of the request, and no further piece follows although the
// body has more bytes to come.
TEST(HttpClientTest, BodyCallbackStopsTheTransfer) {
    RawPeer peer(Script({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "56789"}));
    Collected got;
    got.stopWith = 7;
    EXPECT_EQ(Get(peer, &got), 7);
    EXPECT_EQ(got.pieces.size(), 1u);
}

TEST(HttpClientTest, PostSendsHeadAndBody) {
    // Declared before the peer, whose handler writes to it by reference. The handler stores the
    // request before it replies, so the text is there once the client has its 201.
    std::string request;
    RawPeer peer([&request](int fd) {
        request = RawPeer::RecvHttpRequest(fd, 5000);
        RawPeer::SendAll(fd, "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    });
    http_request req;
    req.scheme = "http";
    req.host = "127.0.0.1";
    req.port = peer.Port();
    req.path = "/v1/x";
    req.cookie = "jwt=t";
    const std::string body = "{\"k\":\"v\"}";
    ASSERT_EQ(http_request_send(req, body.data(), static_cast<int>(body.size()), "application/json"), 0);
    EXPECT_EQ(req.status, 201u);
    // Compares the whole request, so header order, the port in Host and the absence of extra
    // headers are all fixed here. The 9 is the length of the JSON body.
    EXPECT_EQ(request, "POST /v1/x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                           "\r\nContent-Length: 9\r\nContent-Type: application/json\r\nCookie: jwt=t\r\n\r\n" + body);
}

// The .invalid domain is reserved and does not resolve. Plain HTTP reports that as a failed
// connect, while HTTPS has separate codes for an unknown host and a refused connection.
TEST(HttpClientTest, UnreachableServers) {
    http_request req;
    req.scheme = "http";
    req.host = "no-such-host.invalid";
    req.port = 80;
    req.path = "/";
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetTcpConnectFailed);
    req.scheme = "https";
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetTlsHostNotFound);
    req.host = "127.0.0.1";
    const testkit::RefusingLoopbackPort nobody;
    req.port = nobody.Port();
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetTlsConnectRefused);
}

namespace {

// One HTTPS request to a fake service whose certificate names `certName`.
int HttpsGet(const std::string& certName, bool trustTestCa, std::uint32_t* status, std::string* body) {
    // Declared first and so destroyed last, which keeps the directory in place while the service
    // and the client run.
    testkit::TempDir dir;
    testkit::TestCa ca;
    if (!testkit::MakeTestCa(dir.path(), certName, &ca)) return 1000;
    testkit::FakeCloudService service;
    service.SetConfig(R"({"files": {"/f": {"body": "over tls", "mode": "close"}}})");
    if (!service.Start(ca)) return 1001;
    // The CA file is not part of the request, so it is set again after the send to keep this
    // call's choice from reaching later requests.
    SetTlsCaFile(trustTestCa ? ca.caCert : std::string());
    Collected got;
    http_request req;
    req.scheme = "https";
    // The client asks for localhost whatever certName is, so "other.test" yields a trusted root
    // with the wrong name.
    req.host = "localhost";
    req.port = service.Port();
    req.path = "/f";
    req.user = &got;
    req.on_body = Collect;
    int ret = http_request_send(req, nullptr, 0, nullptr);
    SetTlsCaFile({});
    *status = req.status;
    *body = got.body;
    return ret;
}

}  // namespace

// The successful call comes first and shows that the set-up works, so the two failures after it
// come from trust and name checking.
TEST(HttpClientTest, TlsVerifiesTheServer) {
    std::uint32_t status = 0;
    std::string body;
    ASSERT_EQ(HttpsGet("localhost", true, &status, &body), 0);
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(body, "over tls");
    // A root the system does not trust, and a certificate for another name.
    EXPECT_EQ(HttpsGet("localhost", false, &status, &body), kNetTlsConnectFailed);
    EXPECT_EQ(HttpsGet("other.test", true, &status, &body), kNetTlsConnectFailed);
}

namespace {

// What a misbehaving server managed to hand over before the client left.
struct PeerTally {
    std::atomic<std::uint64_t> sent{0};
    std::atomic<bool> done{false};
};

// A null out is allowed only if the caller then sets its own user and on_body, because Collect
// dereferences the pointer.
http_request Request(std::uint16_t port, Collected* out, std::uint32_t deadlineMs) {
    http_request req;
    req.scheme = "http";
    req.host = "127.0.0.1";
    req.port = port;
    req.path = "/file";
    req.user = out;
    req.on_body = Collect;
    req.deadline_ms = deadlineMs;
    return req;
}

}  // namespace

TEST(HttpClientTest, AServerThatTricklesOrFloodsIsHeldToTheWholeRequestsDeadline) {
    // Each peer would keep the client far longer than its one-second deadline
    // if every byte gave it a new wait.
    const std::string trickledBody(400, 't');
    struct Case {
        const char* name;
        std::function<std::uint64_t(int fd)> serve;
        std::uint64_t wouldSend;
    } cases[] = {
        {"body a byte at a time",
         [&](int fd) {
             RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n");
             return static_cast<std::uint64_t>(RawPeer::Trickle(fd, trickledBody, 25));
         },
         400},
        {"head a byte at a time",
         [](int fd) {
             return static_cast<std::uint64_t>(
                 RawPeer::Trickle(fd, "HTTP/1.1 200 OK\r\nX-Slow: " + std::string(300, 's') + "\r\n\r\n", 25));
         },
         330},
        {"endless body as fast as it goes",
         [](int fd) {
             RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\n\r\n");
             return RawPeer::Flood(fd, 20000);
         },
         std::uint64_t{1} << 40},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        PeerTally tally;
        RawPeer peer([&](int fd) {
            RawPeer::RecvHttpRequest(fd, 5000);
            // The count is stored before done is set, so a test that has seen done reads the final
            // value.
            tally.sent = c.serve(fd);
            tally.done = true;
        });
        Collected got;
        http_request req = Request(peer.Port(), &got, 1000);
        req.head_timeout_ms = 60000;  // only the whole request's deadline bounds the head here
        EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetReadTimeout);
        for (const auto& p : got.pieces) EXPECT_FALSE(p.finish);
        // The client has already returned, but the peer notices only when its own sending stops,
        // so the count must be waited for.
        ASSERT_TRUE(testkit::WaitUntil([&] { return tally.done.load(); }));
        EXPECT_LT(tally.sent.load(), c.wouldSend);
    }
}

namespace {
// The request's clock in these tests: it moves when the test moves it.
std::atomic<std::uint64_t> g_testClockMs{0};
// Takes no argument, so the time has to live at namespace scope. It is atomic because the server's
// handler advances it while the client reads it.
std::uint64_t TestClockMs() { return g_testClockMs.load(); }
}  // namespace

// At 500 bytes a second the 3000 bytes buy 6000 ms, while the clock moves only 1500. With a rate
// of 0 the clock goes from 1000 to 1500 after ten pieces, and the fixed deadline ends the request.
TEST(HttpClientTest, ADownloadThatKeepsComingAtItsRateOutlivesTheFixedDeadline) {
    // 100 bytes every 50 ms (2000 bytes a second) for 1.5 s; the fixed
    // deadline is half a second. At a minimum rate of 500 bytes a second every
    // byte buys 2 ms, far more than it takes to come. The 50 ms are the
    // request's own clock, moved by the server once the client has taken a
    // piece: how fast the machine runs decides nothing.
    struct Taken {
        std::atomic<std::size_t> bytes{0};
        std::atomic<bool> ended{false};
    };
    const std::string body(3000, 'd');
    for (const std::uint32_t rate : {500u, 0u}) {
        SCOPED_TRACE(rate);
        g_testClockMs = 1000;
        Taken taken;
        RawPeer peer([&](int fd) {
            RawPeer::RecvHttpRequest(fd, 5000);
            RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3000\r\n\r\n");
            for (std::size_t at = 0; at < body.size(); at += 100) {
                if (!RawPeer::SendAll(fd, body.substr(at, 100))) break;
                // Keeps the clock from running ahead of the client. The ended flag releases the
                // wait when the client has returned without taking this piece.
                testkit::WaitUntil([&] { return taken.bytes >= at + 100 || taken.ended; });
                if (taken.ended) break;
                g_testClockMs += 50;
            }
        });
        http_request req = Request(peer.Port(), nullptr, 500);
        req.user = &taken;
        req.on_body = [](http_request* r) {
            static_cast<Taken*>(r->user)->bytes += r->size;
            return 0;
        };
        req.clock_ms = TestClockMs;
        req.min_rate = rate;
        EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), rate ? 0 : kNetReadTimeout);
        taken.ended = true;
        // Without a rate the deadline came after ten pieces, 500 ms of the clock.
        EXPECT_EQ(taken.bytes == body.size(), rate != 0);
        if (rate == 0) {
            // Ten pieces make 1000 bytes; the bound leaves room for one more that was taken as the
            // deadline came.
            EXPECT_LE(taken.bytes.load(), 1100u);
        }
    }
}

TEST(HttpClientTest, ACallerIsAskedWhileTheServerIsSilentAndItsNoEndsTheRequest) {
    // A server that sends its head and then nothing: the client asks its caller
    // in short rounds, and the caller's "stop" ends the request with its answer.
    RawPeer peer([](int fd) {
        RawPeer::RecvHttpRequest(fd, 5000);
        RawPeer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
        RawPeer::WaitClosed(fd, 20000);
    });
    // Static so that the lambda can count without a capture, and reset on the next line because
    // the value would survive a repeated run of the test.
    static int asked;
    asked = 0;
    Collected got;
    http_request req = Request(peer.Port(), &got, 60000);
    req.on_wait = [](http_request*) { return ++asked >= 3 ? 7 : 0; };
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), 7);
    // Two answers of 0 let the wait go on and the third ends it; the exact count shows that the
    // caller is not asked again after its stop.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(got.pieces.empty());
}

TEST(HttpClientTest, AServerThatStallsOrTricklesTheHandshakeIsHeldToTheDeadline) {
    // A TLS record header announcing 4 KiB, then its bytes one at a time.
    const std::string record = std::string("\x16\x03\x03\x10\x00", 5) + std::string(395, '\x02');
    struct Case {
        const char* name;
        bool trickle;
    } cases[] = {{"silent", false}, {"handshake a byte at a time", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PeerTally tally;
        RawPeer peer([&](int fd) {
            if (c.trickle) {
                tally.sent = RawPeer::Trickle(fd, record, 25);
            } else {
                RawPeer::WaitClosed(fd, 20000);
            }
            tally.done = true;
        });
        Collected got;
        http_request req = Request(peer.Port(), &got, 1000);
        req.scheme = "https";
        // The handshake falls under the same deadline as the rest of the request, and running out
        // of time there gives the read timeout code, not a TLS connect error.
        EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetReadTimeout);
        ASSERT_TRUE(testkit::WaitUntil([&] { return tally.done.load(); }, testkit::kHangBound));
        if (c.trickle) {
            EXPECT_LT(tally.sent.load(), record.size());
        }
    }
}
