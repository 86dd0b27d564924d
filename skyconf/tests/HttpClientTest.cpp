#include "skyconf/HttpClient.h"
#include "skyconf/IotNetwork.h"
#include "testkit/cloud/FakeCloudService.h"
#include "testkit/cloud/RawPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using testkit::RawPeer;

namespace {

struct Piece {
    std::uint32_t offset;
    std::uint32_t size;
    bool finish;
};

struct Collected {
    std::string body;
    std::vector<Piece> pieces;
    int stopWith = 0;  // returned from the first piece when nonzero
    bool terminated = true;
};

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
    return [parts, waitForClose](int fd) {
        RawPeer::RecvHttpRequest(fd, 5000);
        for (const auto& part : parts) {
            RawPeer::SendAll(fd, part);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (waitForClose) RawPeer::WaitClosed(fd, 10000);
    };
}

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
        if (c.result == 0) {
            ASSERT_FALSE(got.pieces.empty());
            ExpectContiguous(got);
        } else {
            for (const auto& p : got.pieces) EXPECT_FALSE(p.finish);
        }
    }
}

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
    EXPECT_EQ(Get(peer, &got, 300), kNetReadTimeout);
    EXPECT_TRUE(got.pieces.empty());
}

TEST(HttpClientTest, BodyCallbackStopsTheTransfer) {
    RawPeer peer(Script({"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234", "56789"}));
    Collected got;
    got.stopWith = 7;
    EXPECT_EQ(Get(peer, &got), 7);
    EXPECT_EQ(got.pieces.size(), 1u);
}

TEST(HttpClientTest, PostSendsHeadAndBody) {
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
    EXPECT_EQ(request, "POST /v1/x HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(peer.Port()) +
                           "\r\nContent-Length: 9\r\nContent-Type: application/json\r\nCookie: jwt=t\r\n\r\n" + body);
}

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
    req.port = testkit::FreeLoopbackPort();
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kNetTlsConnectRefused);
}

namespace {

// One HTTPS request to a fake service whose certificate names `certName`.
int HttpsGet(const std::string& certName, bool trustTestCa, std::uint32_t* status, std::string* body) {
    testkit::TempDir dir;
    testkit::TestCa ca;
    if (!testkit::MakeTestCa(dir.path(), certName, &ca)) return 1000;
    testkit::FakeCloudService service;
    service.SetConfig(R"({"files": {"/f": {"body": "over tls", "mode": "close"}}})");
    if (!service.Start(ca)) return 1001;
    SetTlsCaFile(trustTestCa ? ca.caCert : std::string());
    Collected got;
    http_request req;
    req.scheme = "https";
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
