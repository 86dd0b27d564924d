// Time from starting logstudio to its first window on the screen, as a user
// sees it: the program runs on a virtual X screen (Xvfb, 1366x768), pinned to
// two cores, from a program folder of its own (so that its settings and
// default files stay out of the build), and the clock stops when the X server
// maps its first top-level window. Each iteration is one fresh process.
#include "testkit/TestUtil.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The program folder the bench runs: the program, its libraries and the files
// beside it, copied once into a scratch folder.
struct ProgramCopy {
    fs::path root;
    ProgramCopy() {
        char tmpl[] = "/tmp/ls-startup-bench.XXXXXX";
        root = ::mkdtemp(tmpl);
        const fs::path bin = testkit::BinDir();
        for (const auto& entry : fs::directory_iterator(bin)) {
            const std::string name = entry.path().filename().string();
            const bool wanted = name == "logstudio" || name.find(".so") != std::string::npos || name == "language" ||
                                name == "config" || name == "ico";
            if (wanted) fs::copy(entry.path(), root / name, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        fs::create_directories(root / "home");
        fs::create_directories(root / "run");
        fs::permissions(root / "run", fs::perms::owner_all, fs::perm_options::replace);
    }
    ~ProgramCopy() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// A virtual X screen of a laptop's size, and a connection that hears every map of a top-level window.
struct VirtualScreen {
    pid_t server = -1;
    std::string display;
    xcb_connection_t* conn = nullptr;
    xcb_window_t root = 0;

    VirtualScreen() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        server = ::fork();
        if (server == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1366x768x24", "-nolisten", "tcp",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // The server may write the number and its newline apart; closing the
        // pipe before the newline kills it with SIGPIPE.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (number.size() < 16 && ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        if (c == '\n' && !number.empty()) display = ":" + number;
        ::close(fds[0]);
        if (display.empty()) return;
        conn = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(conn)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn);
    }
    ~VirtualScreen() {
        if (conn) xcb_disconnect(conn);
        if (server > 0) {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
    }
    bool Ready() const { return conn && !xcb_connection_has_error(conn); }
    // Forgets what earlier runs left behind.
    void Drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) std::free(e);
    }

    // Waits for the map of a top-level window that is not an override-redirect
    // one (menus, tool tips); false after the time-out.
    bool WaitForWindow(std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        const int fd = xcb_get_file_descriptor(conn);
        while (Clock::now() < end) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(conn)) {
                const bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                std::free(e);
                if (mapped) return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 1)));
        }
        return false;
    }
};

pid_t StartProgram(const ProgramCopy& program, const std::string& display) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Two cores, as on the smallest machine the program is made for.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    ::sched_setaffinity(0, sizeof cores, &cores);
    const std::string home = (program.root / "home").string();
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (program.root / "run").c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    const std::string exe = (program.root / "logstudio").string();
    ::execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
}

void BM_FirstWindowShown(benchmark::State& state) {
    ProgramCopy program;
    VirtualScreen screen;
    if (!screen.Ready()) {
        state.SkipWithError("no virtual X screen (Xvfb)");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        screen.Drain();
        const auto start = Clock::now();
        const pid_t child = StartProgram(program, screen.display);
        const bool shown = screen.WaitForWindow(std::chrono::seconds(30));
        const auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!shown) {
            state.SkipWithError("logstudio showed no window within 30 s");
            return;
        }
        state.SetIterationTime(elapsed);
        times.push_back(elapsed);
    }
    // The median is the figure: the first start also pays for a cold file cache.
    std::sort(times.begin(), times.end());
    state.counters["median_s"] = times[times.size() / 2];
    state.counters["fastest_s"] = times.front();
    state.counters["slowest_s"] = times.back();
}
// Several fresh starts; the first also pays for a cold file cache.
BENCHMARK(BM_FirstWindowShown)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
