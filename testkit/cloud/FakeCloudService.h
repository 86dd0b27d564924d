#pragma once
// The fake account and MQTT-auth service over HTTPS on 127.0.0.1, with a test CA
// made by openssl when the test runs. Its behaviour comes from a JSON file the
// test writes (read again for every request, so a test may change it between
// calls); every request it receives is appended to a log the test can read.
// See fake_cloud.py for the keys of the configuration.
#include "testkit/TestUtil.h"
#include "testkit/cloud/MosquittoBroker.h"

#include <cstdint>
#include <string>

namespace testkit {

struct TestCa {
    std::string caCert;      // the root to trust
    std::string serverCert;  // for `dnsName`, signed by the root
    std::string serverKey;
};

// Makes a CA and a server certificate whose only name is `dnsName`.
bool MakeTestCa(const std::string& folder, const std::string& dnsName, TestCa* out);

class FakeCloudService {
public:
    FakeCloudService();
    ~FakeCloudService();

    bool SetConfig(const std::string& json);
    bool Start(const TestCa& ca);
    void Stop();
    std::uint16_t Port() const { return port_; }
    // One JSON object per request: method, path, cookie, host, body.
    // What the server wrote on its error stream (why it did not start).
    std::string Errors() const;
    std::string Requests() const;
    void ClearRequests();

private:
    TempDir dir_;
    ChildProcess process_;
    std::uint16_t port_ = 0;
};

}  // namespace testkit
