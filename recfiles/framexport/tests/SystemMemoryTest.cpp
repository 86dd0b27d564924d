// What a conversion asks of the system's memory over a card of many files: a
// run takes what it needs for a file (text blocks, the renderers' tables,
// read areas and batches, its threads' allocator arenas) once and keeps it for
// the next file. Given back and taken again, each file would cost mappings,
// their page faults and the flush of the other processors' address caches.
// Counted from outside, never timed: the memory calls of a conversion in a
// process of its own (the library loaded as logstudio loads it), traced.
#include "FxTestUtil.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <optional>

namespace fxtest {
namespace {

// `files` recordings of `frames` frames each, one after the other in time:
// on two channels, classic and extended frames and CAN FD frames of 12 and
// 64 bytes in turn (the lines of one channel are longer than the other's,
// and a file's pieces of text come in many lengths).
void WriteLoggerCard(const std::string& src, int files, int frames) {
    fs::create_directories(src);
    std::uint64_t t = 0;
    std::uint32_t n = 0;
    for (int f = 0; f < files; ++f) {
        rg::V3File file;
        file.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
        file.tmFirst = file.tmStart;
        for (int done = 0; done < frames;) {
            rg::V3Block block;
            block.compressed = true;
            for (int k = 0; k < 800 && done < frames; ++k, ++done, ++n, t += 100) {
                static constexpr int kLengths[] = {8, 8, 12, 64};
                const std::uint32_t kind = n % 4;
                // The record's flags: bit 4 CAN FD, bit 6 extended.
                const auto flags = static_cast<std::uint16_t>((kind >= 2 ? 0x10 : 0) | (kind == 1 ? 0x40 : 0));
                if (n % 1000 == 999) {  // now and then a digital input changes
                    block.frames.push_back(V3(t, 0x20000000u | (n / 1000) % 2, 0, 0, {}));
                    continue;
                }
                block.frames.push_back(V3(t, kind == 1 ? 0x18FF0000 + n % 256 : 0x100 + n % 0x700, flags,
                                          static_cast<std::uint8_t>(n % 2), Bytes(kLengths[kind], static_cast<int>(n))));
            }
            file.blocks.push_back(block);
        }
        file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        char name[32];
        std::snprintf(name, sizeof name, "/r%04d.CRF", f);
        ASSERT_TRUE(testkit::WriteFile(src + name, rg::BuildV3(file)));
    }
}

// The memory calls of a process's threads but its first: the conversion's
// own threads (file lanes, workers, writers). The caller's thread ends the
// run, and gives back what the run kept then.
struct MemoryCalls {
    std::uint64_t mapped = 0;     // mmap
    std::uint64_t givenBack = 0;  // munmap, madvise
    int exitCode = -1;
};

// Makes the memory calls of this process (and of the program it runs next)
// stop for the tracer, and no other call: a stop at every call would make
// each of a conversion's reads, writes and hand-overs wait for the tracer.
bool StopAtMemoryCallsOnly() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),  // another call table: every call stops
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_mmap, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_munmap, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `argv` on the first two processors this process may use, traced
// (ptrace) from its start to its end; nothing when it cannot be traced.
std::optional<MemoryCalls> TraceMemoryCalls(const std::vector<std::string>& argv) {
    cpu_set_t mine, two;
    CPU_ZERO(&two);
    if (sched_getaffinity(0, sizeof mine, &mine) != 0) return std::nullopt;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &mine)) CPU_SET(cpu, &two), ++taken;
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        sched_setaffinity(0, sizeof two, &two);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
        raise(SIGSTOP);
        if (!StopAtMemoryCallsOnly()) _exit(125);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return std::nullopt;
    const long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0 ||
        ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return std::nullopt;
    }
    MemoryCalls calls;
    bool started = false;  // the program runs (the calls before are this process's copy's)
    for (;;) {
        const pid_t tid = waitpid(-1, &status, __WALL);
        if (tid < 0) break;  // no thread left
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (tid == child) calls.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        const int sig = WSTOPSIG(status);
        int pass = 0;  // the signal the thread goes on with
        if (sig == SIGTRAP && (status >> 16) == PTRACE_EVENT_SECCOMP) {
            __ptrace_syscall_info info{};
            if (started && tid != child &&
                ptrace(PTRACE_GET_SYSCALL_INFO, tid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_SECCOMP) {
                if (info.seccomp.nr == SYS_mmap) ++calls.mapped;
                if (info.seccomp.nr == SYS_munmap || info.seccomp.nr == SYS_madvise) ++calls.givenBack;
            }
        } else if (sig == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXEC) {
            started = true;
        } else if (sig != SIGTRAP && sig != SIGSTOP) {
            pass = sig;  // a new thread's first stop, and the tracer's own traps, are not the program's
        }
        ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
    }
    if (!started) return std::nullopt;
    return calls;
}

// A card of many long recordings to ASC (each file its own output, two files
// at once on two processors) maps and gives back no more than a card of a few:
// a file costs no call of its own. With each file's text areas and tables
// taken anew (and given back to the system or to a lane's arena, which gives
// its top back), the calls grow with the files (main before this: 46 more
// for 40 files more).
TEST(SystemMemory, ACardOfManyFilesMapsAndGivesBackWhatAFewFilesDo) {
    constexpr int kFew = 8, kMany = 48, kFrames = 40000;
    // A run of a few files may start a thread fewer than one of many (each
    // ends with a call that gives its stack's pages back, and its arena is
    // made with a mapping and a trim), or hold a little less text at its
    // most (a slab of blocks): never as many as a call a file.
    constexpr std::uint64_t kSlack = 8;
    // The calls that give pages back also follow how the two lanes' threads
    // meet their arenas' tops: the same card gives back up to a dozen more
    // or fewer from one run to the next. Still far from a call a file.
    constexpr std::uint64_t kGivenBackSlack = 16;
    SourceFolder few, many;
    WriteLoggerCard(many.src, kMany, kFrames);
    // The few are the first files of the many (in name order): the same recordings, made once.
    const std::vector<std::string> files = ListFiles(many.src);
    ASSERT_EQ(files.size(), static_cast<std::size_t>(kMany));
    for (std::size_t i = 0; i < static_cast<std::size_t>(kFew); ++i)
        fs::copy_file(many.src + "/" + files[i], few.src + "/" + files[i]);
    const auto convert = [](const SourceFolder& card) {
        return TraceMemoryCalls({testkit::InBuild(CONVERT_CHILD), std::to_string(kExportAsc), card.src,
                                 card.dir.file("out")});
    };
    const std::optional<MemoryCalls> a = convert(few);
    if (!a) GTEST_SKIP() << "a process cannot be traced here";
    const std::optional<MemoryCalls> b = convert(many);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->exitCode, kXportOk);
    EXPECT_EQ(b->exitCode, kXportOk);
    // Each file: its two channels and its digital input.
    EXPECT_EQ(ListFiles(many.dir.file("out")).size(), 3u * kMany);
    std::printf("%d files: %llu mapped, %llu given back; %d files: %llu mapped, %llu given back\n", kFew,
                static_cast<unsigned long long>(a->mapped), static_cast<unsigned long long>(a->givenBack), kMany,
                static_cast<unsigned long long>(b->mapped), static_cast<unsigned long long>(b->givenBack));
    EXPECT_LE(b->mapped, a->mapped + kSlack);
    EXPECT_LE(b->givenBack, a->givenBack + kGivenBackSlack);
}

}  // namespace
}  // namespace fxtest
