// A bounded, seeded property over the conversion: for a card of random
// recordings a run gives exactly the same end whatever its worker count and
// files at once. Each seed makes a card of 1 to 14 files (version 3, now and
// then version 2), mostly short or with longer recordings of several blocks,
// one or two channels, classic and CAN FD frames up to 64 bytes, and now and
// then damaged the way cards break: a block that does not inflate, a file cut
// anywhere, a run of zeros, an empty file, files whose times overlap or go
// back. The card is converted to one format (each source file its own
// outputs, or all into outputs that rotate; now and then a time window,
// channels merged, a damaged file ending the run) with each setting; the
// files written (bytes, empty folders too), the result, the issues, the
// messages but the writes and the progress must be those of one worker.
#include "FxTestUtil.h"

#include "testkit/Mutation.h"

#include <cinttypes>
#include <cstdio>

namespace fxtest {

namespace {

// Under ThreadSanitizer, many times slower, a few cards; a search by hand
// runs others (LS_EQUIVALENCE_CARDS=from-to in the environment).
#if defined(__SANITIZE_THREAD__)
constexpr std::uint64_t kEquivalenceCards = 8;
#else
constexpr std::uint64_t kEquivalenceCards = 16;
#endif

std::pair<std::uint64_t, std::uint64_t> EqvSeeds() {
    std::pair<std::uint64_t, std::uint64_t> seeds{1, kEquivalenceCards};
    if (const char* range = std::getenv("LS_EQUIVALENCE_CARDS"))
        std::sscanf(range, "%" SCNu64 "-%" SCNu64, &seeds.first, &seeds.second);
    return seeds;
}

struct EqvSetting {
    const char* name;
    std::uint32_t workers;
    std::uint32_t filesAtOnce;  // 0: as the threads allow
};

constexpr EqvSetting kEqvSettings[] = {
    {"workers 1", 1, 0}, {"workers 2", 2, 0}, {"workers 8", 8, 0}, {"workers 8, one file at once", 8, 1}};

// One frame of the card's mix: the DBC's two messages among other identifiers,
// classic frames of 0..8 bytes and CAN FD frames of up to 64.
rg::V3Frame EqvFrame(testkit::Mutator& rng, std::uint64_t micros, std::uint8_t channels) {
    static constexpr std::uint8_t kFdLengths[] = {12, 16, 20, 24, 32, 48, 64, 64};
    std::uint32_t id = 0;
    std::uint16_t flags = 0;
    std::size_t length = 8;
    switch (rng.Below(5)) {
    case 0: id = 0x100; break;  // Engine
    case 1:                     // Body, CAN FD of 64 bytes
        id = 0x18FF0000u;
        flags = 0x40 | 0x10 | 0x100;
        length = 64;
        break;
    case 2:
        id = 0x100 + static_cast<std::uint32_t>(rng.Below(0x600));
        length = rng.Below(9);
        break;
    case 3:
        id = 0x18A00000u | static_cast<std::uint32_t>(rng.Below(64));
        flags = 0x40;
        length = rng.Below(9);
        break;
    default:
        id = 0x200 + static_cast<std::uint32_t>(rng.Below(16));
        flags = static_cast<std::uint16_t>(0x10 | (rng.Below(2) ? 0x100 : 0));
        length = kFdLengths[rng.Below(std::size(kFdLengths))];
        break;
    }
    std::vector<std::uint8_t> data(length);
    for (std::uint8_t& b : data) b = static_cast<std::uint8_t>(rng.Next());
    return V3(micros, id, flags, static_cast<std::uint8_t>(rng.Below(channels)), data);
}

// A card: what each file is, for the trace of a failure.
struct EqvCard {
    std::string told;
    std::uint64_t span = 0;  // microseconds from kT0 to the latest frame
};

// Writes the card of `rng` into `src`. `mostlyShort`: most files no larger
// than the short recordings a card of them converts two at a time.
EqvCard WriteEqvCard(testkit::Mutator& rng, const std::string& src, bool mostlyShort) {
    EqvCard card;
    const std::size_t files = 1 + rng.Below(14);
    const std::uint8_t channels = static_cast<std::uint8_t>(1 + rng.Below(2));
    const bool damaging = rng.Below(3) != 0;
    std::uint64_t t = 0;  // microseconds after kT0
    for (std::size_t f = 0; f < files; ++f) {
        const std::string name = (f < 10 ? "f0" : "f") + std::to_string(f) + ".CRF";
        const bool shortFile = rng.Below(10) < (mostlyShort ? 8u : 3u);
        std::string what = name + (shortFile ? " short" : " long");
        // Now and then the next file starts before this one ended or the clock went back.
        if (f > 0 && damaging && rng.Below(6) == 0) {
            const std::uint64_t back = std::min<std::uint64_t>(t, 1 + rng.Below(3000000));
            t -= back;
            what += " back " + std::to_string(back) + "us";
        }
        std::string bytes;
        if (rng.Below(8) == 0) {
            // Version 2: classic frames in rings, the header on the logger's clock.
            rg::V2File file;
            file.time = (static_cast<std::uint64_t>(kDeviceStart) + t / 1000000) * 1000;
            std::uint32_t units = 0;
            const std::size_t blocks = shortFile ? 1 + rng.Below(2) : 3 + rng.Below(4);
            for (std::size_t b = 0; b < blocks; ++b) {
                rg::V2Block block;
                const std::size_t count = shortFile ? 20 + rng.Below(300) : 500 + rng.Below(1500);
                for (std::size_t i = 0; i < count; ++i, units += 1 + static_cast<std::uint32_t>(rng.Below(20))) {
                    std::vector<std::uint8_t> data(rng.Below(9));
                    for (std::uint8_t& d : data) d = static_cast<std::uint8_t>(rng.Next());
                    const bool extended = rng.Below(3) == 0;
                    block.frames.push_back(V2(units, extended ? 0x18A00000u + static_cast<std::uint32_t>(i % 7) : 0x100,
                                              extended ? 0x40 : 0, static_cast<std::uint8_t>(rng.Below(channels)),
                                              data));
                }
                block.wrapAt = rng.Below(2) ? static_cast<std::uint32_t>(rng.Below(count)) : 0;
                file.blocks.push_back(std::move(block));
            }
            t += static_cast<std::uint64_t>(units) * 100 + 1000000;
            bytes = rg::BuildV2(file);
            what += " v2";
        } else {
            rg::V3File file;
            file.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
            file.tmFirst = file.tmStart;
            const std::size_t blocks = shortFile ? 1 + rng.Below(2) : 3 + rng.Below(5);
            const std::size_t corrupt = damaging && rng.Below(5) == 0 ? rng.Below(blocks) : blocks;
            for (std::size_t b = 0; b < blocks; ++b) {
                rg::V3Block block;
                block.compressed = b == corrupt || rng.Below(4) != 0;
                block.corruptStream = b == corrupt;
                const std::size_t count = shortFile ? 10 + rng.Below(250) : 300 + rng.Below(1200);
                for (std::size_t i = 0; i < count; ++i, t += 20 + rng.Below(3000))
                    block.frames.push_back(EqvFrame(rng, t, channels));
                file.blocks.push_back(std::move(block));
            }
            file.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
            bytes = rg::BuildV3(file);
            if (corrupt < blocks) what += " block " + std::to_string(corrupt) + " does not inflate";
        }
        if (damaging) {
            switch (rng.Below(10)) {
            case 0: {
                const std::size_t at = rng.Below(bytes.size());
                bytes.resize(at);
                what += " cut at " + std::to_string(at);
                break;
            }
            case 1: {
                const std::size_t at = rng.Below(bytes.size());
                const std::size_t length = std::min(bytes.size() - at, 1 + rng.Below(8192));
                std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, '\0');
                what += " zeros " + std::to_string(at) + "+" + std::to_string(length);
                break;
            }
            case 2:
                bytes.clear();
                what += " empty";
                break;
            default: break;
            }
        }
        card.span = std::max(card.span, t);
        what += " " + std::to_string(bytes.size()) + " bytes";
        EXPECT_TRUE(testkit::WriteFile(src + "/" + name, bytes));
        card.told += what + "\n";
    }
    return card;
}

RunEnd EqvConvert(const FrameXportParams& params, const EqvSetting& setting) {
    const std::string dst = plat::WideToUtf8(params.dstDir);
    fs::remove_all(dst);
    Listener listener;
    framexport::CFrameXportMgr manager;
    manager.SetWorkers(setting.workers);
    manager.SetFilesAtOnce(setting.filesAtOnce);
    manager.SetListener(&listener);
    RunEnd end;
    if (!manager.Init(&params)) return end;
    end.code = manager.Start();
    TakeEnd(manager, listener, dst, &end);
    // A MAT file opens with a text that holds the time it was made.
    for (auto& [name, bytes] : end.files)
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mat") == 0) bytes.erase(0, 116);
    return end;
}

// Up to 48 bytes from `at`, printable as they are, others as \xNN.
std::string EqvExcerpt(const std::string& bytes, std::size_t at) {
    std::string out;
    for (std::size_t i = at; i < bytes.size() && i < at + 48; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// Every difference between the end of `one` and that of `other`, a line each.
std::string EqvDifferences(const RunEnd& one, const RunEnd& other) {
    std::string out;
    if (one.code != other.code)
        out += "result " + std::to_string(one.code) + " / " + std::to_string(other.code) + "\n";
    if (one.issues != other.issues) {
        out += "issues:\n";
        for (const std::wstring& line : one.issues) out += "  < " + plat::WideToUtf8(line) + "\n";
        for (const std::wstring& line : other.issues) out += "  > " + plat::WideToUtf8(line) + "\n";
    }
    if (one.told != other.told) {
        out += "messages:\n";
        for (const std::wstring& line : one.told) out += "  < " + plat::WideToUtf8(line) + "\n";
        for (const std::wstring& line : other.told) out += "  > " + plat::WideToUtf8(line) + "\n";
    }
    if (one.whole != other.whole) out += std::string("progress end ") + (one.whole ? "reached" : "not reached") + "\n";
    if (!other.monotonic) out += "progress goes back\n";
    for (const auto& [name, bytes] : one.files) {
        const auto it = other.files.find(name);
        if (it == other.files.end()) {
            out += "missing: " + name + "\n";
        } else if (it->second != bytes) {
            const std::size_t at = static_cast<std::size_t>(
                std::mismatch(bytes.begin(), bytes.end(), it->second.begin(), it->second.end()).first - bytes.begin());
            out += name + " (" + std::to_string(bytes.size()) + " / " + std::to_string(it->second.size()) +
                   " bytes) differs at byte " + std::to_string(at) + ":\n  < " + EqvExcerpt(bytes, at) + "\n  > " +
                   EqvExcerpt(it->second, at) + "\n";
        }
    }
    for (const auto& [name, bytes] : other.files)
        if (one.files.find(name) == one.files.end()) out += "extra: " + name + "\n";
    return out;
}

const char* EqvFormatName(int type) {
    switch (type) {
    case kExportAsc: return "ASC";
    case kExportCsv: return "CSV";
    case kExportTxt: return "TXT";
    case kExportTrc: return "TRC";
    case kExportBlf: return "BLF";
    case kExportMat: return "MAT";
    case kExportCsvDbc: return "DBC-CSV";
    default: return "?";
    }
}

}  // namespace

TEST(EngineEquivalence, RandomCardsEndAlikeWhateverTheThreadsAndFilesAtOnce) {
    static constexpr int kFormats[] = {kExportAsc, kExportCsv, kExportTxt, kExportTrc,
                                       kExportBlf, kExportMat, kExportCsvDbc};
    const auto [first, last] = EqvSeeds();
    for (std::uint64_t seed = first; seed <= last; ++seed) {
        testkit::Mutator rng(seed * 0x5851F42D4C957F2Dull);
        testkit::TempDir dir;
        const std::string src = dir.file("rec");
        fs::create_directories(src);
        const int type = kFormats[seed % std::size(kFormats)];
        const EqvCard card = WriteEqvCard(rng, src, rng.Below(2) == 0);
        SIGCODEC_Handle codec = LoadedCodec(dir, kEngineBodyDbc);
        if (type == kExportCsvDbc)  // signal rows come from a timed recording
            testkit::WriteFile(src + "/dev.ini",
                               "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\n");
        // One target for every run: a TRC header names its own path.
        FrameXportParams p = Params(src, dir.file("out"), type);
        p.dbcPath = plat::Utf8ToWide(dir.file("net.dbc"));
        p.dbcHandle = codec;
        p.selectedSignals = {{"Engine", {"Speed", "Delta"}}, {"Body", {"Temp", "Tail"}}};
        p.relativeTime = static_cast<std::uint8_t>(rng.Below(2));
        if (rng.Below(4) == 0) {  // all files into outputs that rotate
            p.splitMode = 0;
            p.splitValue = static_cast<std::uint32_t>(200 + rng.Below(3000));
        }
        // Now and then: a damaged file ends the run, a time window, channels merged.
        p.abortOnError = rng.Below(5) == 0 ? 1 : 0;
        if (rng.Below(6) == 0) {
            p.startTimeMs = static_cast<std::int64_t>(kT0 / 1000 + rng.Below(card.span / 1000 + 1));
            p.endTimeMs = p.startTimeMs + static_cast<std::int64_t>(1 + rng.Below(card.span / 1000 + 1));
        }
        p.channelMerge = rng.Below(6) == 0 ? 1 : 0;
        const std::string trace = "seed " + std::to_string(seed) + ", " + EqvFormatName(type) + ", splitMode " +
                                  std::to_string(p.splitMode) + " " + std::to_string(p.splitValue) +
                                  ", relativeTime " + std::to_string(p.relativeTime) + ", abortOnError " +
                                  std::to_string(p.abortOnError) + ", window " + std::to_string(p.startTimeMs) +
                                  "-" + std::to_string(p.endTimeMs) + " ms, channelMerge " +
                                  std::to_string(p.channelMerge) + ", card:\n" + card.told;
        SCOPED_TRACE(trace);
        const RunEnd one = EqvConvert(p, kEqvSettings[0]);
        EXPECT_NE(one.code, -1);
        EXPECT_TRUE(one.monotonic);
        if (one.code == kXportOk || one.code == kXportDamaged) {
            EXPECT_TRUE(one.whole);
        }
        for (std::size_t s = 1; s < std::size(kEqvSettings); ++s) {
            const RunEnd other = EqvConvert(p, kEqvSettings[s]);
            const std::string differences = EqvDifferences(one, other);
            EXPECT_TRUE(differences.empty()) << "seed " << seed << " (again: LS_EQUIVALENCE_CARDS=" << seed << "-"
                                             << seed << "), " << EqvFormatName(type) << ": "
                                             << kEqvSettings[0].name << " / " << kEqvSettings[s].name << ":\n"
                                             << differences;
        }
        SIGCODEC_Release(codec);
    }
}

}  // namespace fxtest

namespace fxtest {

namespace {

// A card whose first file ends the run at its damage while the two after it
// were converted ahead into the same slot folder: `a` reaches the time
// window only at its end, `b` at once, so that `b` makes the folder `a`
// writes into too.
void WriteGivenUpCard(const std::string& src) {
    fs::create_directories(src);
    std::uint64_t t = 0;
    const auto file = [&](const std::string& name, int blocks, int corrupt, int inWindowFrom) {
        rg::V3File f;
        f.tmStart = kStartUtc + static_cast<std::uint32_t>(t / 1000000);
        f.tmFirst = f.tmStart;
        for (int b = 0; b < blocks; ++b) {
            rg::V3Block block;
            block.compressed = true;
            block.corruptStream = b == corrupt;
            for (int i = 0; i < 1500; ++i, t += b >= inWindowFrom ? 1000 : 100)
                block.frames.push_back(V3(t, 0x100, 0, 0, Bytes(8, i)));
            f.blocks.push_back(block);
        }
        f.tmEnd = static_cast<std::uint32_t>((kT0 + t) / 1000000);
        ASSERT_TRUE(testkit::WriteFile(src + "/" + name, rg::BuildV3(f)));
    };
    file("d.CRF", 12, 11, 12);  // damaged at its end, nothing in the window
    file("e.CRF", 12, -1, 11);  // in the window only with its last block
    file("f.CRF", 1, -1, 0);    // in the window from its start
}

}  // namespace

TEST(EngineEquivalence, FilesGivenUpLeaveNoFolderWhicheverMadeIt) {
    testkit::TempDir dir;
    const std::string src = dir.file("rec");
    WriteGivenUpCard(src);
    FrameXportParams p = Params(src, dir.file("out"), kExportCsv);
    p.abortOnError = 1;
    // From e.CRF's last block on.
    p.startTimeMs = static_cast<std::int64_t>(kT0 / 1000) + 12 * 150 + 11 * 150;
    p.endTimeMs = p.startTimeMs + 3600 * 1000;
    const RunEnd one = EqvConvert(p, kEqvSettings[0]);
    ASSERT_EQ(one.code, kXportEndedAtDamage);
    // Which of the two files converted ahead makes the folder is up to the
    // threads: each run must leave none.
    for (int run = 0; run < 10; ++run) {
        const RunEnd beside = EqvConvert(p, {"workers 8, three files at once", 8, 3});
        EXPECT_EQ(EqvDifferences(one, beside), "") << "run " << run;
    }
}

}  // namespace fxtest
