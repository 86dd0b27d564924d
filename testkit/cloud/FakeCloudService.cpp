/*
 * Makes the test certificates with openssl and runs the Python server as a child process. The two
 * sides talk through files in dir_: the configuration goes in, the request log and error output
 * come back. The port travels the other way round, as the first line the server prints, so Port()
 * means something only after Start has returned true.
 */
#include "testkit/cloud/FakeCloudService.h"

#include "testkit/Wait.h"

#include <string>

namespace testkit {

bool MakeTestCa(const std::string& folder, const std::string& dnsName, TestCa* out) {
    out->caCert = folder + "/ca.pem";
    out->serverCert = folder + "/server.pem";
    out->serverKey = folder + "/server.key";
    const std::string ca = ShellQuote(out->caCert), caKey = ShellQuote(folder + "/ca.key");
    const std::string csr = ShellQuote(folder + "/server.csr"), ext = folder + "/server.ext";
    if (!WriteFile(ext, "subjectAltName=DNS:" + dnsName + "\nbasicConstraints=CA:FALSE\n")) return false;
    // set -e ends the shell at the first step that fails, so one exit code speaks for all three:
    // making the root, making the server's key and request, and signing that request with the
    // root.
    const std::string cmd =
        "set -e; "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout " + caKey + " -out " + ca +
        " -days 2 -subj '/CN=skyconf test root' >/dev/null 2>&1; "
        "openssl req -newkey rsa:2048 -nodes -keyout " + ShellQuote(out->serverKey) + " -out " + csr +
        " -subj " + ShellQuote("/CN=" + dnsName) + " >/dev/null 2>&1; "
        "openssl x509 -req -in " + csr + " -CA " + ca + " -CAkey " + caKey + " -CAcreateserial -days 2 -extfile " +
        ShellQuote(ext) + " -out " + ShellQuote(out->serverCert) + " >/dev/null 2>&1";
    return RunCommand(cmd).exitCode == 0;
}

// Puts an empty configuration in place, so that a server started without a SetConfig call still
// has a file to read.
FakeCloudService::FakeCloudService() { SetConfig("{}"); }

FakeCloudService::~FakeCloudService() { Stop(); }

bool FakeCloudService::SetConfig(const std::string& json) { return WriteFile(dir_.file("config.json"), json); }

bool FakeCloudService::Start(const TestCa& ca) {
    const std::string script = std::string(TESTKIT_CLOUD_DIR) + "/fake_cloud.py";
    if (!process_.Start({SystemPython(), script, "--cert", ca.serverCert, "--key", ca.serverKey, "--config",
                         dir_.file("config.json"), "--log", dir_.file("requests.log")},
                        dir_.file("server.err")))
        return false;
    std::string line;
    if (!process_.ReadLine(&line, kHangBoundMs)) return false;
    // Only one to five digits pass, so stoi below can neither throw nor overflow.
    if (line.empty() || line.size() > 5 || line.find_first_not_of("0123456789") != std::string::npos) return false;
    port_ = static_cast<std::uint16_t>(std::stoi(line));
    return port_ != 0;
}

void FakeCloudService::Stop() { process_.Stop(); }

std::string FakeCloudService::Errors() const { return ReadFile(dir_.file("server.err")); }

std::string FakeCloudService::Requests() const { return ReadFile(dir_.file("requests.log")); }

void FakeCloudService::ClearRequests() { WriteFile(dir_.file("requests.log"), ""); }

}  // namespace testkit
