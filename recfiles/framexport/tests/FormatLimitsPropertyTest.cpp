// Every format (the twelve, MAT plain and gridded, the DBC-decoded CSV among
// them) under either failure policy, on cards of recordings that carry what
// a bus and a logger give besides classic frames: error frames, CAN FD frames
// of 12 to 64 bytes, digital inputs, in files of both versions. Every frame
// the format can hold is in its outputs, read back by the outside readers
// (one run of them for all the runs of a test), and every one it cannot hold
// is counted by kind in the run's lines; the run is a success that names
// them, never a damaged one and never cut short, whatever the policy.
#include "FxTestUtil.h"

#include "testkit/Mutation.h"

#include <cinttypes>

namespace fxtest {
namespace limits {

// A record as the logger wrote it.
struct LimitFrame {
    char kind = 'D';  // D classic data (channel 0), W CAN FD data past 8 bytes (channel 1), E error frame, I digital input
    std::uint32_t id = 0;
    std::vector<std::uint8_t> data;
    std::uint8_t channel = 0;
    std::uint32_t serial = 0;  // data frames: the number in their bytes 4..7
};

struct LimitCard {
    SourceFolder folder;
    std::vector<LimitFrame> frames;  // of every file, in file order
    std::string told;
};

// The lengths of the CAN FD frames past 8 bytes; a frame of the n-th has identifier 0x300 + n.
constexpr std::uint8_t kWideLengths[] = {12, 16, 20, 24, 32, 48, 64};

// The bus's eight messages and a CAN FD message of each length, each with
// one signal over bytes 4..7: the frame's number.
std::string LimitsDbc() {
    std::string dbc = "VERSION \"\"\n\n";
    for (int id = 0x100; id <= 0x107; ++id)
        dbc += plat::Format("BO_ %d M%X: 8 Ecu\n SG_ S%X : 32|32@1+ (1,0) [0|0] \"\" Dash\n\n", id, id, id);
    for (std::size_t n = 0; n < std::size(kWideLengths); ++n) {
        const int id = 0x300 + static_cast<int>(n);
        dbc += plat::Format("BO_ %d F%X: %d Ecu\n SG_ S%X : 32|32@1+ (1,0) [0|0] \"\" Dash\n\n", id, id, kWideLengths[n], id);
    }
    return dbc;
}

std::string HexOf(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) out += plat::Format("%02x", b);
    return out;
}

// Two or three files a minute apart, the first of version 2 and the second
// of version 3: whole cycles of the eight messages 1 ms apart, an error frame
// every so many frames, a digital input now and then on either input, and in
// version 3 a CAN FD frame of 12 to 64 bytes on channel 1.
void WriteLimitCard(testkit::Mutator& rng, LimitCard& card) {
    ASSERT_TRUE(testkit::WriteFile(card.folder.src + "/dev.ini",
                                   "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=10\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\nIdL=263\r\nOp=6\r\n"));
    const std::size_t files = 2 + rng.Below(2);
    std::uint32_t serial = 1;
    bool level = false;
    for (std::size_t f = 0; f < files; ++f) {
        const bool v3 = f == 1 || (f == 2 && rng.Below(2) == 1);
        const std::size_t cycles = 15 + rng.Below(30), errorEvery = 9 + rng.Below(40), wideEvery = 5 + rng.Below(20),
                          inputEvery = 7 + rng.Below(30);
        std::vector<LimitFrame> file;
        for (std::size_t k = 1; k <= cycles * 8; ++k) {
            LimitFrame d;
            d.serial = serial++;
            d.id = 0x100 + static_cast<std::uint32_t>((k - 1) % 8);
            d.data = {static_cast<std::uint8_t>(k), 0x5A, 0, 0};
            for (int b = 0; b < 4; ++b) d.data.push_back(static_cast<std::uint8_t>(d.serial >> (8 * b)));
            file.push_back(d);
            if (k % errorEvery == 0) file.push_back({'E', 0, {0xE1, 0x04}, 0, 0});
            if (k % inputEvery == 0) {
                level = !level;
                file.push_back({'I', 0x20000000u | (level ? 1u : 0u), {}, static_cast<std::uint8_t>(k / inputEvery % 2), 0});
            }
            if (v3 && k % wideEvery == 0) {
                LimitFrame w = d;
                const std::size_t n = rng.Below(std::size(kWideLengths));
                w.kind = 'W';
                w.id = 0x300 + static_cast<std::uint32_t>(n);
                w.channel = 1;
                w.serial = serial++;
                w.data.assign(kWideLengths[n], 0xC3);
                for (int b = 0; b < 4; ++b) w.data[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(w.serial >> (8 * b));
                file.push_back(w);
            }
        }
        const std::string path = card.folder.src + plat::Format("/%02zu.CRF", f);
        if (v3) {
            std::vector<rg::V3Frame> records;
            for (std::size_t k = 0; k < file.size(); ++k) {
                const LimitFrame& x = file[k];
                const std::uint16_t flags = x.kind == 'E' ? 0x80 : x.kind == 'W' ? 0x10 : 0;
                records.push_back(V3(f * 60000000ull + k * 1000, x.id, flags, x.channel, x.data));
            }
            WriteV3(path, records, rng.Below(2) == 1, static_cast<std::uint32_t>(records.front().time / 1000000));
        } else {
            std::vector<rg::V2Frame> records;
            for (std::size_t k = 0; k < file.size(); ++k) {
                const LimitFrame& x = file[k];
                records.push_back(V2(static_cast<std::uint32_t>(10 * k), x.id, x.kind == 'E' ? 0x80 : 0, x.channel, x.data));
            }
            WriteV2(path, records, 60u * f);
        }
        card.told += plat::Format("%02zu.CRF: version %d, %zu records\n", f, v3 ? 3 : 2, file.size());
        card.frames.insert(card.frames.end(), file.begin(), file.end());
    }
}

// The frames a run's lines say were not converted, by why, and the CAN FD
// frames they say the format holds in part; each line that says anything else.
struct NamedLimits {
    std::map<std::string, std::uint64_t> dropped;
    std::uint64_t shortened = 0;
    std::vector<std::string> other;
};

NamedLimits LimitsNamed(const std::vector<std::wstring>& issues) {
    static const std::string kDropped = " 帧未转换: ", kShortened = " 帧 CAN FD 帧的数据超过 8 字节, 此格式只保存其前 8 字节";
    NamedLimits named;
    for (const std::wstring& issue : issues) {
        const std::string line = plat::WideToUtf8(issue);
        std::size_t to = line.find(kDropped);
        const bool shortened = to == std::string::npos && (to = line.find(kShortened)) != std::string::npos;
        if (to == std::string::npos) {
            named.other.push_back(line);
            continue;
        }
        const std::size_t from = line.rfind(' ', to - 1);
        const std::uint64_t n = std::stoull(line.substr(from + 1, to - from - 1));
        if (shortened) named.shortened += n;
        else named.dropped[line.substr(to + kDropped.size())] += n;
    }
    return named;
}

const std::string kErrorsNamed = "错误帧, 此格式无法保存";
const std::string kWideNamed = "CAN FD 帧的数据超过 8 字节, 此格式无法保存";
const std::string kInputsNamed = "数字输入记录, 此格式无法保存";

// The files a run wrote, the frame outputs each with the name its outside reader knows it by.
std::vector<testkit::ConversionOutput> LimitOutputs(const ExportFormat& format, const std::string& dst) {
    static const std::map<int, std::pair<const char*, const char*>> kReader = {
        {kExportScopix, {"SCOPIX", ".frame"}},      {kExportRecvix, {"RECVIX", ".frame"}},
        {kExportCsvMulti, {"CSV-MULTI", ".csv"}},   {kExportCsvSingle, {"CSV-SINGLE", ".csv"}},
        {kExportTxt, {"TXT", ".txt"}},              {kExportAsc, {"ASC", ".asc"}},
        {kExportProvix, {"PROVIX", ".can"}},        {kExportCsv, {"CSV", ".csv"}},
        {kExportCsvDbc, {"DBC-CSV", ".csv"}},       {kExportTrc, {"TRC", ".trc"}},
        {kExportMat, {"MAT-REL", ".mat"}},          {kExportBlf, {"BLF", ".blf"}}};
    const auto& [reader, extension] = kReader.at(format.type);
    std::vector<testkit::ConversionOutput> files;
    for (const std::string& name : ListFiles(dst))
        if (name.rfind("DIN", 0) != 0 && fs::path(name).extension() == extension)
            files.push_back({format.grid ? "MAT-GRID" : reader, dst + "/" + name});
    return files;
}

// The levels of the digital-input lines of a run, by input ("time<TAB>level" or "time,level").
std::map<int, std::string> InputLevels(const std::string& dst) {
    std::map<int, std::string> levels;
    for (const std::string& name : ListFiles(dst)) {
        if (name.rfind("DIN", 0) != 0) continue;
        std::istringstream in(testkit::ReadFile(dst + "/" + name));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() < 3 || (line[line.size() - 1] != '0' && line[line.size() - 1] != '1') ||
                (line[line.size() - 2] != '\t' && line[line.size() - 2] != ','))
                continue;
            levels[name[3] - '0'] += line.back();
        }
    }
    return levels;
}

struct LimitRun {
    std::string what;
    const ExportFormat* format = nullptr;
    int code = -1;
    std::vector<std::wstring> issues;
    std::map<int, std::string> levels;
    std::size_t files = 0;  // of the reads, from its first
};

// A run against its card: each failure a line.
std::vector<std::string> CheckLimitRun(const LimitCard& card, const LimitRun& run,
                                       const std::vector<testkit::ConversionOutputRead>& read) {
    std::vector<std::string> failures;
    const auto fail = [&](const std::string& line) {
        if (failures.size() < 8) failures.push_back(line);
    };
    const int type = run.format->type;
    const bool mat = type == kExportMat, timed = type == kExportCsvMulti || type == kExportCsvSingle || type == kExportCsvDbc;
    std::map<std::uint32_t, const LimitFrame*> bySerial;
    std::map<char, std::uint64_t> truth;
    std::map<int, std::string> levels;
    for (const LimitFrame& f : card.frames) {
        ++truth[f.kind];
        if (f.serial != 0) bySerial[f.serial] = &f;
        if (f.kind == 'I') levels[f.channel % 2] += (f.id & 1) ? '1' : '0';
    }
    const NamedLimits named = LimitsNamed(run.issues);
    for (const std::string& line : named.other) fail("a line of no format limit: " + line);
    for (const auto& [why, n] : named.dropped)
        if (why != kErrorsNamed && why != kWideNamed && why != kInputsNamed) fail("named for no limit: " + why);
    const bool anyNamed = !named.dropped.empty() || named.shortened != 0;
    if (run.code != (anyNamed ? kXportFormatLimits : kXportOk)) fail("result " + std::to_string(run.code));

    // What the outputs hold: data frames (or samples, or row cells) by their
    // number, each once; error frames by count.
    std::map<std::uint32_t, int> out;
    std::uint64_t errorsOut = 0;
    std::set<std::string> columns;
    for (const testkit::ConversionOutputRead& file : read) {
        if (!file.error.empty()) fail("the reader: " + file.error);
        for (const std::vector<std::string>& row : file.rows) {
            if (row[0] == "F" && row.size() >= 6) {
                if (row[2] == "E") {
                    ++errorsOut;
                    continue;
                }
                const std::string& hex = row[5];
                std::uint32_t serial = 0;
                for (int b = 3; b >= 0 && hex.size() >= 16; --b)
                    serial = serial << 8 | static_cast<std::uint32_t>(std::stoul(hex.substr(8 + 2 * static_cast<std::size_t>(b), 2), nullptr, 16));
                const auto truthIt = bySerial.find(serial);
                if (truthIt == bySerial.end() || HexOf(truthIt->second->data) != hex) fail("made up or altered: " + row[4] + " " + hex);
                ++out[serial];
            } else if (row[0] == "S" && row.size() >= 4) {
                ++out[static_cast<std::uint32_t>(std::stod(row[3]))];
            } else if (row[0] == "G" && row.size() >= 2) {
                columns.insert(row[1]);
            } else if (row[0] == "C") {
                for (std::size_t c = 2; c < row.size(); ++c) {
                    const std::string& cell = row[c];
                    if (const std::size_t eq = cell.find('='); eq != std::string::npos) {
                        if (cell.compare(0, 3, "S10") == 0) ++out[static_cast<std::uint32_t>(std::stod(cell.substr(eq + 1)))];
                    } else if (const std::size_t colon = cell.find(':'); colon != std::string::npos && cell.size() >= colon + 17) {
                        std::uint32_t serial = 0;
                        for (int b = 3; b >= 0; --b)
                            serial = serial << 8 |
                                     static_cast<std::uint32_t>(std::stoul(cell.substr(colon + 9 + 2 * static_cast<std::size_t>(b), 2), nullptr, 16));
                        ++out[serial];
                    }
                }
            }
        }
    }
    const auto droppedAs = [&](const std::string& why) {
        const auto it = named.dropped.find(why);
        return it == named.dropped.end() ? std::uint64_t{0} : it->second;
    };
    // The rows of the timed formats hold channel 0's cycles; a gridded MAT
    // file's cells the value at each; every other format each data frame it can hold.
    if (run.format->grid) {
        for (const auto& [serial, frame] : bySerial)
            if (!columns.count(plat::Format("S%X", frame->id))) fail(plat::Format("no column S%X", frame->id));
    } else {
        std::uint64_t wideOut = 0;
        for (const auto& [serial, frame] : bySerial) {
            const auto it = out.find(serial);
            const int times = it == out.end() ? 0 : it->second;
            if (frame->kind == 'W') {
                if (timed) continue;
                if (times > 1) fail(plat::Format("CAN FD frame %u out %d times", serial, times));
                wideOut += times == 1;
            } else if (times != 1) {
                fail(plat::Format("frame %u out %d times", serial, times));
            }
        }
        if (!timed && wideOut + droppedAs(kWideNamed) != truth['W'])
            fail(plat::Format("%" PRIu64 " CAN FD frames out, %" PRIu64 " named, %" PRIu64 " recorded", wideOut,
                              droppedAs(kWideNamed), truth['W']));
    }
    // Error frames where the format has a record of them, named where not; a
    // row or a signal has no place for one.
    const std::uint64_t errorsNamed = droppedAs(kErrorsNamed);
    if (errorsOut + errorsNamed != truth['E'] || ((mat || timed) && errorsNamed != truth['E']))
        fail(plat::Format("%" PRIu64 " error frames out, %" PRIu64 " named, %" PRIu64 " recorded", errorsOut, errorsNamed,
                          truth['E']));
    // The identifier-column rows hold a CAN FD frame's first 8 bytes, and say so.
    if ((type == kExportCsvMulti || type == kExportCsvSingle) && named.shortened != truth['W'])
        fail(plat::Format("%" PRIu64 " CAN FD frames said to be shortened, %" PRIu64 " recorded", named.shortened, truth['W']));
    // Every digital input in its input's file, in order, or named.
    std::uint64_t inputsOut = 0;
    for (const auto& [input, line] : run.levels) inputsOut += line.size();
    if (inputsOut + droppedAs(kInputsNamed) != truth['I'])
        fail(plat::Format("%" PRIu64 " digital inputs out, %" PRIu64 " named, %" PRIu64 " recorded", inputsOut,
                          droppedAs(kInputsNamed), truth['I']));
    if (droppedAs(kInputsNamed) == 0 && run.levels != levels) fail("the digital inputs' levels are not the recorded ones");
    return failures;
}

int LimitRounds() { return testkit::EnvCount("LS_FORMAT_LIMITS_ROUNDS", 1); }

TEST(FormatLimitsProperty, EveryFrameAFormatCanHoldIsOutTheRestNamedUnderEitherPolicy) {
    ProgramFolder program;  // the project formats' templates
    std::vector<std::unique_ptr<LimitCard>> cards;
    std::vector<std::pair<const LimitCard*, LimitRun>> runs;
    std::vector<testkit::ConversionOutput> all;
    for (int round = 0; round < LimitRounds(); ++round) {
        testkit::Mutator rng(testkit::Mutator(0x11A175EDull + static_cast<std::uint64_t>(round)).Next());
        cards.push_back(std::make_unique<LimitCard>());
        LimitCard& card = *cards.back();
        card.told = "round " + std::to_string(round) + "\n";
        WriteLimitCard(rng, card);
        SIGCODEC_Handle codec = LoadedCodec(card.folder.dir, LimitsDbc().c_str());
        for (const ExportFormat& format : kEveryFormat)
            for (const std::int32_t abort : {1, 0}) {
                LimitRun run;
                run.format = &format;
                run.what = std::string(format.name) + (abort ? ", abort" : ", ignore");
                const std::string dst = card.folder.dir.file(plat::Format("out-%s-%d", format.name, abort));
                FrameXportParams p = Params(card.folder.src, dst, format.type);
                p.abortOnError = abort;
                p.matStep = format.grid ? 1 : 0;
                p.dbcPath = plat::Utf8ToWide(card.folder.dir.file("net.dbc"));
                p.dbcHandle = codec;
                // The CAN FD messages the card carries (a chosen one that never came would be named).
                for (const LimitFrame& f : card.frames)
                    if (f.kind == 'W') p.selectedSignals[plat::Format("F%X", f.id)] = {plat::Format("S%X", f.id)};
                p.timedPeriod = 10;
                for (std::uint32_t id = 0x100; id <= 0x107; ++id) {
                    p.selectedSignals[plat::Format("M%X", id)] = {plat::Format("S%X", id)};
                    p.timedIds[0].push_back(id);
                    p.exportIds[0].push_back(id);
                }
                framexport::CFrameXportMgr manager;
                ASSERT_TRUE(manager.Init(&p));
                run.code = manager.Start();
                manager.GetIssues(&run.issues);
                run.levels = InputLevels(dst);
                const std::vector<testkit::ConversionOutput> files = LimitOutputs(format, dst);
                run.files = files.size();
                all.insert(all.end(), files.begin(), files.end());
                runs.push_back({&card, std::move(run)});
            }
        SIGCODEC_Release(codec);
    }
    const std::vector<testkit::ConversionOutputRead> read = testkit::ReadConversionOutputs(all);
    std::size_t next = 0;
    std::string failures;
    for (const auto& [card, run] : runs) {
        const std::vector<testkit::ConversionOutputRead> own(read.begin() + static_cast<std::ptrdiff_t>(next),
                                                             read.begin() + static_cast<std::ptrdiff_t>(next + run.files));
        next += run.files;
        const std::vector<std::string> lines = CheckLimitRun(*card, run, own);
        if (lines.empty()) continue;
        failures += run.what + ", card:\n" + card->told;
        for (const std::string& line : lines) failures += "  " + line + "\n";
        failures += "  said:\n" + Joined(run.issues);
    }
    EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace limits
}  // namespace fxtest
