// Reading and parsing a large generated A2L file (about 100 MB): wall time, CPU time and peak
// memory against the goals of at most 0.3 s and at most 1.5 times the file size.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/LogFile.h"
#include "app/a2l/A2LParser.h"
#include "platform/DebugOutput.h"
#include "testkit/TestUtil.h"

namespace {

constexpr double kTargetBytes = 100.0 * 1024 * 1024;
constexpr double kGoalSeconds = 0.3;
constexpr double kGoalPeakOverFile = 1.5;

double PeakRssBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;  // ru_maxrss is in KiB on Linux
}

// User and system time of this process: on a shared machine it varies less than wall time.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Writes a file shaped like the description of a large ECU: many measurements and
// characteristics with their interface data, conversions, record layouts and groups,
// indented and commented as tools write them. Written piece by piece, so the generator
// itself holds little memory. Texts::Quotes: a third of the measurements name a Windows folder
// ending in a backslash, a third an inch mark written after a backslash before a blank, and
// every tenth comment holds an inch mark: each such quote is read both ways until one wins.
// Texts::Legacy: the descriptions are Chinese, written in the legacy page (GBK) as a Chinese
// tool writes them, so the whole text is decoded before it is read.
enum class Texts { Ascii, Quotes, Legacy };
std::size_t WriteLargeA2l(const std::string& path, Texts texts = Texts::Ascii) {
    const bool quotes = texts == Texts::Quotes, legacy = texts == Texts::Legacy;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::size_t written = 0;
    auto put = [&](const std::string& s) { written += std::fwrite(s.data(), 1, s.size(), f); };
    put("/* generated for the reader benchmark */\nASAP2_VERSION 1 61\n"
        "/begin PROJECT BenchProject \"large generated project\"\n"
        "  /begin HEADER \"bench\" VERSION \"1.0\" PROJECT_NO B1 /end HEADER\n"
        "  /begin MODULE BenchModule \"large generated module\"\n"
        "    /begin MOD_COMMON \"\" BYTE_ORDER MSB_LAST ALIGNMENT_BYTE 1 ALIGNMENT_WORD 2 ALIGNMENT_LONG 4 /end MOD_COMMON\n"
        "    /begin RECORD_LAYOUT RL_VALUE_UWORD FNC_VALUES 1 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n"
        "    /begin RECORD_LAYOUT RL_CURVE_UWORD NO_AXIS_PTS_X 1 UBYTE AXIS_PTS_X 2 UWORD INDEX_INCR DIRECT\n"
        "      FNC_VALUES 3 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n");
    char buf[2048];
    for (unsigned i = 0; written < kTargetBytes; ++i) {
        if (i % 50 == 0) {
            std::snprintf(buf, sizeof(buf),
                          "\n    /begin COMPU_METHOD CM_Factor_%u \"%s %u\"\n"
                          "      RAT_FUNC \"%%8.3\" \"km/h\"\n"
                          "      COEFFS 0 1 0 0 0 0.%u\n"
                          "    /end COMPU_METHOD\n",
                          i / 50, legacy ? "\xCF\xDF\xD0\xD4\xBB\xBB\xCB\xE3" : "linear conversion number", i / 50,
                          i % 7 + 1);
            put(buf);
        }
        // 发动机控制器的测量值 (the engine controller's measured value) ... 状态 (state)
        const char* const text = legacy ? "\xB7\xA2\xB6\xAF\xBB\xFA\xBF\xD8\xD6\xC6\xC6\xF7\xB5\xC4\xB2\xE2\xC1\xBF\xD6\xB5 %u \xD7\xB4\xCC\xAC"
                                 : !quotes || i % 3 == 2 ? "Measured value number %u of the engine controller"
                                 : i % 3 == 0        ? "Logged to C:\\ECU\\data_%u\\"
                                                     : "Pipe %u\\\" valve of the engine controller";
        char identifier[256];
        std::snprintf(identifier, sizeof(identifier), text, i);
        std::snprintf(buf, sizeof(buf),
                      "\n    /begin MEASUREMENT EngineCtrl_Signal_%06u\n"
                      "      \"%s\"\n"
                      "      UWORD CM_Factor_%u 1 100 0 6553.5\n"
                      "      ECU_ADDRESS 0x%08X\n"
                      "      FORMAT \"%%8.1\"\n"
                      "      /begin IF_DATA ETK KP_BLOB 0x%08X INTERN 2 RASTER 2 /end IF_DATA\n"
                      "      DISPLAY_IDENTIFIER EngineCtrl_Signal_%06u  // %s\n"
                      "    /end MEASUREMENT\n",
                      i, identifier, i / 50, 0xD0000000u + i * 2, 0xD0000000u + i * 2, i,
                      quotes && i % 10 == 0 ? "a 3\" pipe" : "shown name");
        put(buf);
        if (i % 2 == 0) {
            std::snprintf(buf, sizeof(buf),
                          "\n    /begin CHARACTERISTIC EngineCtrl_Param_%06u\n"
                          "      \"%s %u\"\n"
                          "      %s 0x%08X %s 0 CM_Factor_%u 0 6553.5\n"
                          "      EXTENDED_LIMITS 0 6553.5\n"
                          "      FORMAT \"%%8.1\"\n"
                          "%s"
                          "    /end CHARACTERISTIC\n",
                          i, legacy ? "\xB1\xEA\xB6\xA8\xB2\xCE\xCA\xFD" : "Calibration parameter number", i,
                          i % 4 ? "VALUE" : "CURVE", 0x80000000u + i * 4,
                          i % 4 ? "RL_VALUE_UWORD" : "RL_CURVE_UWORD", i / 50,
                          i % 4 ? ""
                                : "      /begin AXIS_DESCR STD_AXIS EngineSpeed CM_Factor_0 8 0 8000\n"
                                  "        DEPOSIT ABSOLUTE\n"
                                  "      /end AXIS_DESCR\n");
            put(buf);
        }
        if (i % 1000 == 999) {
            std::snprintf(buf, sizeof(buf),
                          "\n    /begin GROUP Group_%u \"signals %u to %u\"\n"
                          "      /begin REF_MEASUREMENT EngineCtrl_Signal_%06u EngineCtrl_Signal_%06u /end REF_MEASUREMENT\n"
                          "    /end GROUP\n",
                          i / 1000, i - 999, i, i - 999, i);
            put(buf);
        }
    }
    put("  /end MODULE\n/end PROJECT\n");
    std::fclose(f);
    return written;
}

struct RunResult {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakBytes = 0;
    double measurements = 0;
    int code = -1;
};

// One read and parse in a child process, so each route starts from a small process and
// its peak is its own. Time covers reading and parsing, not freeing the model.
RunResult RunInChild(const std::string& path, bool wholeText) {
    int fds[2];
    RunResult r;
    if (pipe(fds) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        CLogFile::GetInstance();
        plat::SetDebugSink([](const std::string&) {});
        auto* model = new A2lAsap2;  // never freed: the child ends right after measuring
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        A2lResultCode rc = A2lResultCode::FILE_ACCESS;
        if (wholeText) {
            auto* text = new std::string;
            if (ReadWholeFile(path, *text)) rc = ParseA2lText(*text, *model);
        } else {
            rc = ParseA2lFile(path, *model);
        }
        RunResult out;
        out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        out.cpuSeconds = CpuSeconds() - cpuStart;
        out.peakBytes = PeakRssBytes();
        out.measurements = model->project.modules.empty() ? 0 : model->project.modules[0].measurements.size();
        out.code = static_cast<int>(rc);
        (void)!write(fds[1], &out, sizeof(out));
        _exit(0);
    }
    close(fds[1]);
    if (pid > 0) {
        if (read(fds[0], &r, sizeof(r)) != static_cast<ssize_t>(sizeof(r))) r.code = -1;
        waitpid(pid, nullptr, 0);
    }
    close(fds[0]);
    return r;
}

// Only the signal database's route carries the goals; the whole-text route is the reference
// that shows what mapping and letting go of the file save.
void ReadAndParse(benchmark::State& state, bool wholeText, Texts texts = Texts::Ascii) {
    testkit::TempDir dir;
    const std::string path = dir.file("large.a2l");
    const double fileBytes = static_cast<double>(WriteLargeA2l(path, texts));
    RunResult r;
    for (auto _ : state) {
        r = RunInChild(path, wholeText);
        if (r.code != 0) {
            const std::string error = "the generated file did not parse (" + std::to_string(r.code) + ")";
            state.SkipWithError(error.c_str());
            break;
        }
        state.SetIterationTime(r.seconds);
    }
    state.counters["file_MB"] = fileBytes / (1024.0 * 1024.0);
    state.counters["measurements"] = r.measurements;
    state.counters["wall_s"] = r.seconds;
    state.counters["cpu_s"] = r.cpuSeconds;
    state.counters["peak_MB"] = r.peakBytes / (1024.0 * 1024.0);
    state.counters["peak_over_file"] = r.peakBytes / fileBytes;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load_1min"] = load[0];
    if (!wholeText) {
        state.counters["goal_s"] = kGoalSeconds;
        state.counters["goal_peak_over_file"] = kGoalPeakOverFile;
    }
}

// The route of the signal database: the file mapped and let go as it is read.
void BM_ParseA2lFile(benchmark::State& state) { ReadAndParse(state, false); }
// The file read whole into one text first, then parsed.
void BM_ReadWholeFileThenParseText(benchmark::State& state) { ReadAndParse(state, true); }
// The signal database's route over a file whose strings end in folders' backslashes and hold
// inch marks: what reading each such quote both ways costs.
void BM_ParseA2lFileWithBackslashQuotes(benchmark::State& state) { ReadAndParse(state, false, Texts::Quotes); }
// The signal database's route over a file in the legacy page: its texts are decoded to UTF-8
// first, the file's bytes let go as they are decoded and the decoded text as it is read, so
// the goal of 1.5 times the file holds here too.
void BM_ParseA2lFileInTheLegacyPage(benchmark::State& state) { ReadAndParse(state, false, Texts::Legacy); }

}  // namespace

BENCHMARK(BM_ParseA2lFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadWholeFileThenParseText)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ParseA2lFileWithBackslashQuotes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ParseA2lFileInTheLegacyPage)->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
