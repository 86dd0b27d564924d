// scripts/setup.sh on a machine where another package manager holds apt's
// locks (apt-daily, unattended-upgrades in a fresh machine's first minutes):
// it says it waits, waits, and goes on once the lock is free. Everything runs
// on a private copy of apt's state (APT_CONFIG, DPKG_ADMINDIR): an empty
// package database, so that every package is missing, and an apt-get that
// takes apt's locks there as apt does (refusing at once when one is held)
// and installs nothing.
#include "testkit/ChildProcess.h"
#include "testkit/TestUtil.h"
#include "testkit/Wait.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// apt-get as far as its locks go: the files apt's configuration names, locked
// the way apt locks them; a held one ends it at once with apt's words. What it
// was asked is added to calls.log beside it. With a file "taken" beside it, it
// finds its lock held once (another package manager came and went).
std::string FakeAptGet(const std::string& python, const std::string& folder) {
    return "#!" + python + "\n" + R"(import fcntl, os, shlex, subprocess, sys
names = dict(shlex.split(line)[0].split("=", 1) for line in subprocess.check_output(
    ["apt-config", "shell", "status", "Dir::State::status/f", "lists", "Dir::State::lists/d",
     "archives", "Dir::Cache::archives/d"], text=True).splitlines())
admin = os.path.dirname(names["status"])
if sys.argv[1] == "update":
    locks = [names["lists"] + "lock"]
else:
    locks = [admin + "/lock-frontend", admin + "/lock", names["archives"] + "lock"]
def refuse(path):
    with open(")" + folder + R"(/calls.log", "a") as log:
        log.write("refused " + sys.argv[1] + "\n")
    print("E: Could not get lock %s. It is held by another process" % path, file=sys.stderr)
    print("E: Unable to acquire the lock (%s), is another process using it?" % path, file=sys.stderr)
    sys.exit(100)
if os.path.exists(")" + folder + R"(/taken"):
    os.remove(")" + folder + R"(/taken")
    refuse(locks[0])
held = []
for path in locks:
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    try:
        fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        refuse(path)
    held.append(fd)
with open(")" + folder + R"(/calls.log", "a") as log:
    log.write(" ".join(sys.argv[1:]) + "\n")
if sys.argv[1] == "install":
    for name in sys.argv[3:]:
        print("Unpacking %s (1.0) ..." % name)
)";
}

// Holds a lock on the file (as apt does) until its standard input closes.
const char* const kHolder = R"(import fcntl, sys
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX)
print("held", flush=True)
sys.stdin.read()
)";

bool MakeExecutable(const std::string& path, const std::string& text) {
    return testkit::WriteFile(path, text) && ::chmod(path.c_str(), 0755) == 0;
}

TEST(SetupScript, WaitsWhileAnotherPackageManagerHoldsALockThenGoesOn) {
    const struct {
        const char* name;
        const char* lock;  // held in the private state as setup starts, or none
        bool takenAtTheStep;  // another package manager takes apt's lock just before apt starts
    } cases[] = {
        {"an upgrade holds dpkg's front-end lock", "dpkg/lock-frontend", false},
        {"a list update holds the lists' lock", "lists/lock", false},
        {"a lock taken between the wait and the step", nullptr, true},
    };
    const std::string python = testkit::SystemPython();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testkit::TempDir dir;
        for (const char* folder : {"dpkg", "lists/partial", "archives/partial", "tools", "tmp"})
            std::filesystem::create_directories(dir.file(folder));
        ASSERT_TRUE(testkit::WriteFile(dir.file("dpkg/status"), ""));
        ASSERT_TRUE(testkit::WriteFile(dir.file("apt.conf"), "Dir::State::status \"" + dir.file("dpkg/status") +
                                                                 "\";\nDir::State::lists \"" + dir.file("lists/") +
                                                                 "\";\nDir::Cache::archives \"" + dir.file("archives/") +
                                                                 "\";\n"));
        ASSERT_TRUE(MakeExecutable(dir.file("tools/apt-get"), FakeAptGet(python, dir.path())));
        ASSERT_TRUE(MakeExecutable(dir.file("tools/sudo"), "#!/bin/sh\nexec \"$@\"\n"));  // when not run as root
        if (c.takenAtTheStep) {
            ASSERT_TRUE(testkit::WriteFile(dir.file("taken"), ""));
        }

        testkit::ChildProcess holder;
        std::string line;
        if (c.lock) {
            ASSERT_TRUE(holder.Start({python, "-c", kHolder, dir.file(c.lock)}, dir.file("holder.err")));
            ASSERT_TRUE(holder.ReadLine(&line, testkit::kHangBoundMs)) << testkit::ReadFile(dir.file("holder.err"));
            ASSERT_EQ(line, "held");
        }

        const std::string env = "APT_CONFIG=" + testkit::ShellQuote(dir.file("apt.conf")) +
                                " DPKG_ADMINDIR=" + testkit::ShellQuote(dir.file("dpkg")) +
                                " TMPDIR=" + testkit::ShellQuote(dir.file("tmp")) + " PATH=" +
                                testkit::ShellQuote(dir.file("tools")) + ":\"$PATH\"";
        testkit::ChildProcess setup;
        ASSERT_TRUE(setup.Start({"/bin/bash", "-c",
                                 env + " bash " + testkit::ShellQuote(testkit::SourceDir() + "/scripts/setup.sh") +
                                     " </dev/null 2>&1; echo \"exit $?\""},
                                ""));
        std::string all;
        if (c.lock) {
            // Until the lock is free: the line that says so, and no apt step.
            std::vector<std::string> lines;
            while (setup.ReadLine(&line, testkit::kHangBoundMs) && line.rfind("exit ", 0) != 0) {
                lines.push_back(line);
                if (line.rfind("setup: waiting for ", 0) == 0) break;
            }
            for (const std::string& l : lines) all += l + "\n";
            ASSERT_FALSE(lines.empty()) << all;
            EXPECT_EQ(lines.back(), "setup: waiting for python3 (process " + std::to_string(holder.Pid()) +
                                        "), which holds the package manager's lock " + dir.file(c.lock))
                << all << line;
            EXPECT_EQ(testkit::ReadFile(dir.file("calls.log")), "");
            holder.Stop();  // the other package manager ends
        }
        while (setup.ReadLine(&line, testkit::kHangBoundMs) && line.rfind("exit ", 0) != 0) all += line + "\n";
        EXPECT_EQ(line, "exit 0") << all;
        if (c.lock) {
            EXPECT_NE(all.find("setup: the package manager is free; going on\n"), std::string::npos) << all;
        }
        EXPECT_NE(all.find("setup: installing cmake\n"), std::string::npos) << all;
        EXPECT_NE(all.find("\nsetup: done\n"), std::string::npos) << all;
        const std::string calls = testkit::ReadFile(dir.file("calls.log"));
        EXPECT_EQ(calls.substr(0, calls.find("cmake")),
                  std::string(c.takenAtTheStep ? "refused update\n" : "") + "update\ninstall -y ")
            << calls;
    }
}

}  // namespace
