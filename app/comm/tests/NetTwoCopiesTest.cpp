// Two copies of the program on one computer, each with its own device
// manager, in two processes: this test, and this test program run again as
// the copy that started first. The devices answer to the one port both would
// use. The first copy holds it and hears its logger; the second is told that
// another program holds the port, and which (its name and process id), never
// that the healthy logger is gone or that no device is there; once the first
// has ended, the second holds the port and hears the logger itself.
#include "app/comm/DeviceMgr.h"
#include "app/comm/TERVIXFDNetProtocol.h"
#include "app/comm/tests/NetFakeFixture.h"
#include "app/device/DevicePresence.h"
#include "app/device/DeviceUtility.h"
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace nettest {

namespace {

// The first copy reads its orders on this descriptor and answers on the next.
constexpr int kOrdersFd = 3;
constexpr int kAnswersFd = 4;
constexpr const char* kFirstCopyVar = "LS_FIRST_COPY";  // "<device port> <logger port> <logger MAC>"

// One copy's manager on the devices' port, with the logger at 127.0.0.2 current.
struct Copy : FdLoggerDevices {
    Copy(int port, int loggerPort, const std::wstring& mac) : FdLoggerDevices(Endpoint(port, loggerPort), mac, L"127.0.0.2") {}
    static std::unique_ptr<CUdpEndpoint> Endpoint(int port, int loggerPort) {
        CUdpEndpoint::Options o;
        o.localPort = port;
        o.remotePort = loggerPort;
        o.targets = {"127.0.0.2"};
        o.adapters = std::vector<NetAdapterInfo>{};
        return std::make_unique<CUdpEndpoint>(o);
    }
    bool AskStatus() {
        DevStatusBytes status;
        return devices->GetDeviceStatus(&status) != 0;
    }
};

bool WriteLine(int fd, const std::string& line) {
    const std::string text = line + "\n";
    return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// One line, or empty after 20 s or at the end of the pipe.
std::string ReadLine(int fd) {
    std::string line;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return {};
        char c;
        if (::read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line += c;
    }
}

int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

std::string OwnProgramName() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    const std::string exe(path, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(exe.rfind('/') + 1);
}

// The first copy, run as its own process.
class FirstCopyProcess {
public:
    FirstCopyProcess(int port, int loggerPort, const std::wstring& mac) {
        int orders[2], answers[2];
        if (::pipe2(orders, O_CLOEXEC) != 0 || ::pipe2(answers, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, orders[0], kOrdersFd);
        posix_spawn_file_actions_adddup2(&actions, answers[1], kAnswersFd);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.push_back(std::string(kFirstCopyVar) + "=" + std::to_string(port) + " " + std::to_string(loggerPort) + " " +
                      plat::WideToUtf8(mac));
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string exe = "/proc/self/exe", filter = "--gtest_filter=NetTwoCopiesFirst.Run";
        char* argv[] = {exe.data(), filter.data(), nullptr};
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(orders[0]);
        ::close(answers[1]);
        m_orders = orders[1];
        m_answers = answers[0];
    }
    ~FirstCopyProcess() { End(); }
    pid_t Pid() const { return m_pid; }
    std::string Ask(const std::string& order) {
        return WriteLine(m_orders, order) ? ReadLine(m_answers) : std::string();
    }
    std::string Wait() { return ReadLine(m_answers); }
    void End() {
        if (m_pid > 0) {
            WriteLine(m_orders, "quit");
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
        if (m_orders >= 0) ::close(m_orders);
        if (m_answers >= 0) ::close(m_answers);
        m_orders = m_answers = -1;
    }

private:
    pid_t m_pid = 0;
    int m_orders = -1, m_answers = -1;
};

}  // namespace

// The first copy's side: holds the port, then answers each "ask" with what its
// logger said, until "quit". Runs only when the test below starts it.
TEST(NetTwoCopiesFirst, Run) {
    const char* spec = std::getenv(kFirstCopyVar);
    if (!spec) GTEST_SKIP() << "run by NetTwoCopies.EachCopyIsToldTheTruth";
    std::istringstream in(spec);
    int port = 0, loggerPort = 0;
    std::string mac;
    in >> port >> loggerPort >> mac;
    ShortLimits limits{kAnswerWaitMs, 30000};
    Copy first(port, loggerPort, plat::Utf8ToWide(mac));
    WriteLine(kAnswersFd, first.endpoint->IsOpen() ? "ready" : "no port");
    for (std::string order = ReadLine(kOrdersFd); order == "ask"; order = ReadLine(kOrdersFd)) {
        const bool answered = first.AskStatus();
        WriteLine(kAnswersFd, answered ? "answered" : plat::WideToUtf8(DeviceReplyText(first.devices->LastReply(),
                                                                                        first.devices->GetCurDevice(),
                                                                                        first.devices->LastReplyDetail())));
    }
}

TEST(NetTwoCopies, EachCopyIsToldTheTruth) {
    auto logger = MakeFake(FakeNetDevice::Family::TervixFd, "127.0.0.2", 0, 0x22);
    const int port = FreeUdpPort();
    FirstCopyProcess firstCopy(port, logger->Port(), logger->MacText());
    ASSERT_GT(firstCopy.Pid(), 0);
    ASSERT_EQ(firstCopy.Wait(), "ready");

    // The second copy: its status request and its search.
    ShortLimits limits{300, 30000};
    Copy second(port, logger->Port(), logger->MacText());
    EXPECT_FALSE(second.AskStatus());
    EXPECT_EQ(second.devices->LastReply(), DeviceReply::PortInUse);
    const DeviceReplyDetail detail = second.devices->LastReplyDetail();
    EXPECT_EQ(detail.port, port);
    EXPECT_EQ(detail.holderPid, firstCopy.Pid());
    EXPECT_EQ(plat::WideToUtf8(detail.holderName), OwnProgramName());
    const std::wstring text = DeviceReplyText(DeviceReply::PortInUse, second.devices->GetCurDevice(), detail);
    EXPECT_NE(text.find(L"PID " + std::to_wstring(firstCopy.Pid())), std::wstring::npos) << plat::WideToUtf8(text);
    EXPECT_NE(text.find(std::to_wstring(port)), std::wstring::npos) << plat::WideToUtf8(text);
    // Asked again and again, the logger is never taken for gone.
    CDevicePresence presence;
    for (int poll = 0; poll < 3; ++poll) {
        second.AskStatus();
        presence.Note(second.devices->LastReply(), second.devices->LastReplyDetail(), second.devices->GetCurDevice());
        EXPECT_FALSE(presence.Current().lost);
    }
    EXPECT_EQ(presence.Current().text, text);
    second.devices->StartNetSearch(2);
    const NetListenReport report = second.devices->GetNetListenReport();
    EXPECT_TRUE(report.portInUse);
    EXPECT_EQ(report.port.holderPid, firstCopy.Pid());

    // The first copy hears its logger meanwhile.
    EXPECT_EQ(firstCopy.Ask("ask"), "answered");
    EXPECT_EQ(firstCopy.Ask("ask"), "answered");

    // Once the first copy has ended, the second one holds the port and hears the logger.
    firstCopy.End();
    SetNetTimeLimits(kAnswerWaitMs, 30000);
    EXPECT_TRUE(second.AskStatus());
    EXPECT_EQ(second.devices->LastReply(), DeviceReply::Answered);
    EXPECT_FALSE(second.devices->GetNetListenReport().portInUse);
    second.devices->StartNetSearch(2);
    EXPECT_TRUE(Eventually([&] { return second.devices->GetNetSearchResultCount() == 1; }));
}

}  // namespace nettest
