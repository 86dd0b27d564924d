/*
 * Pins down the text side of the HTTP client: how a URL is split into parts, the exact bytes of a
 * request head, which requests are refused, and how a header is found in a response head. The
 * tests work on strings in memory and start no server. Heads are compared byte for byte, so header
 * order is fixed along with the values.
 */
#include "skyconf/HttpClient.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The last four fields are compared only when result is 0; rows for refused URLs fill them with
// empty strings and 0.
struct UrlCase {
    const char* url;
    int result;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
};

}  // namespace

TEST(HttpHeadTest, ParseUrlTable) {
    // A host of 63 characters is accepted, one of 64 refused. Both URLs live in named strings
    // because the table keeps only their c_str() pointers.
    const std::string longHost(64, 'h');
    const std::string fitHost(63, 'h');
    const std::string hostUrl = "https://" + longHost + "/x";
    const std::string fitUrl = "https://" + fitHost + "/x";
    const UrlCase cases[] = {
        {"https://files.example.com/dev/a.bin?sig=1&t=2", 0, "https", "files.example.com", 443, "/dev/a.bin?sig=1&t=2"},
        {"http://files.example.com/a", 0, "http", "files.example.com", 80, "/a"},
        {"https://h:8443/a/b", 0, "https", "h", 8443, "/a/b"},
        {"https://h/a:99/b", 0, "https", "h", 443, "/a:99/b"},  // a ':' in the path is no port
        {"https://h", -1, "", "", 0, ""},
        {"h/a", -1, "", "", 0, ""},
        {"https://h:/a", -1, "", "", 0, ""},
        {"https://h:70000/a", -1, "", "", 0, ""},
        {"https://h:8x/a", -1, "", "", 0, ""},
        {"verylongscheme://h/a", -1, "", "", 0, ""},  // no terminator room: refused, not cut
        {hostUrl.c_str(), -1, "", "", 0, ""},
        {fitUrl.c_str(), 0, "https", fitHost.c_str(), 443, "/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        UrlParts parts;
        ASSERT_EQ(ParseUrl(c.url, &parts), c.result);
        if (c.result != 0) continue;
        EXPECT_STREQ(parts.scheme, c.scheme);
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_STREQ(parts.path, c.path);
    }
    UrlParts parts;
    EXPECT_EQ(ParseUrl(nullptr, &parts), -2);
    EXPECT_EQ(ParseUrl("https://h/a", nullptr), -2);
    // The slash counts too: 1 + 511 gives a path of 512 characters, which is refused, while 1 +
    // 510 gives 511, which still fits.
    EXPECT_EQ(ParseUrl(("https://h/" + std::string(511, 'p')).c_str(), &parts), -1);
    EXPECT_EQ(ParseUrl(("https://h/" + std::string(510, 'p')).c_str(), &parts), 0);
}

TEST(HttpHeadTest, RequestHeads) {
    http_request req;
    req.host = "api.example.com";
    req.port = 443;
    req.path = "/v1/devices";
    std::string head;
    ASSERT_TRUE(http_build_head(req, nullptr, 0, nullptr, &head));
    // Without a body the method is GET and both content headers are left out, yet the Cookie line
    // is sent even when empty.
    EXPECT_EQ(head, "GET /v1/devices HTTP/1.1\r\nHost: api.example.com:443\r\nCookie: \r\n\r\n");

    req.cookie = "jwt=abc";
    const char body[] = "{\"a\":1}";
    ASSERT_TRUE(http_build_head(req, body, 7, "application/json", &head));
    EXPECT_EQ(head,
              "POST /v1/devices HTTP/1.1\r\nHost: api.example.com:443\r\nContent-Length: 7\r\n"
              "Content-Type: application/json\r\nCookie: jwt=abc\r\n\r\n");

    // Object-store links are signed over a Host header without a port.
    for (const char* host : {"bucket.oss-cn.aliyuncs.com", "bucket.s3.AMAZONAWS.com"}) {
        // The port is still 443 but must not show in the Host line; the upper-case name checks
        // that the domain is matched without regard to case.
        req.host = host;
        ASSERT_TRUE(http_build_head(req, nullptr, 0, nullptr, &head));
        EXPECT_EQ(head, "GET /v1/devices HTTP/1.1\r\nHost: " + std::string(host) + "\r\nCookie: jwt=abc\r\n\r\n");
    }
}

TEST(HttpHeadTest, RefusesHeadsThatWouldInjectOrBeCut) {
    http_request req;
    req.host = "h";
    req.port = 80;
    std::string head;
    const std::string longPath = "/" + std::string(2100, 'a');
    for (const char* path : {"/a\r\nX-Evil: 1", "/a b", "a", longPath.c_str()}) {
        req.path = path;
        EXPECT_FALSE(http_build_head(req, nullptr, 0, nullptr, &head)) << path;
    }
    // The path is valid again, so the line break in the cookie is the only reason left to refuse.
    req.path = "/a";
    req.cookie = "jwt=x\r\nHost: other";
    EXPECT_FALSE(http_build_head(req, nullptr, 0, nullptr, &head));
    EXPECT_EQ(http_request_send(req, nullptr, 0, nullptr), kHttpMalformed);
}

TEST(HttpHeadTest, HeaderNamesMatchWithoutRegardToCase) {
    // The blanks around 12 must be trimmed, and X-Content-Length must not be taken for a shorter
    // name that it ends with.
    const std::string head =
        "HTTP/1.1 200 OK\r\ncontent-length:  12 \r\nTRANSFER-ENCODING: chunked\r\nX-Content-Length: 5\r\n\r\n";
    std::string value;
    ASSERT_TRUE(http_find_header(head.data(), head.size(), "Content-Length", &value));
    EXPECT_EQ(value, "12");
    ASSERT_TRUE(http_find_header(head.data(), head.size(), "Transfer-Encoding", &value));
    EXPECT_EQ(value, "chunked");
    EXPECT_FALSE(http_find_header(head.data(), head.size(), "Length", &value));
}
