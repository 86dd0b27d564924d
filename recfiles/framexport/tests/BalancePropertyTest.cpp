// A bounded, seeded balance run over every format. Cards of files of both
// versions hold every kind of frame the readers give: classic CAN (standard,
// extended, remote), CAN FD of every length from 0 to 64 bytes, error
// frames, LIN, digital inputs, trigger points and trigger records, now and
// then a channel past the slots. Each card goes through all twelve formats
// and gridded MAT, with its options drawn: relative or absolute times,
// channels merged, the trigger by identifier or by text, "abort on error", a
// time range, the records around trigger points. Every frame read must be in
// an output, outside the chosen time range or trigger windows, or counted in
// a line that names why it was not converted, and plain success must mean
// that no line does. The outputs are counted by outside readers where they
// exist (python-can for ASC, BLF and TRC, scipy and h5py for MAT), the others
// by their records and lines.
#include "FxTestUtil.h"

#include "testkit/Mutation.h"

#include <numeric>
#include <sstream>

namespace fxtest {

namespace {

// A search by hand draws more cards (LS_BALANCE_ROUNDS=n in the environment);
// the first are those every run draws.
int BalanceRounds() { return testkit::EnvCount("LS_BALANCE_ROUNDS", 6); }

// Eight messages of one byte-wide signal each, for MAT and the DBC-signal CSV.
const char* kBalanceDbc = R"(VERSION ""

BO_ 256 M0: 8 Ecu
 SG_ S0 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 257 M1: 8 Ecu
 SG_ S1 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 258 M2: 8 Ecu
 SG_ S2 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 259 M3: 8 Ecu
 SG_ S3 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 260 M4: 8 Ecu
 SG_ S4 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 261 M5: 8 Ecu
 SG_ S5 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 262 M6: 8 Ecu
 SG_ S6 : 0|8@1+ (1,0) [0|0] "" Dash

BO_ 263 M7: 8 Ecu
 SG_ S7 : 0|8@1+ (1,0) [0|0] "" Dash
)";

// A frame of a card: its kind drawn, its time given. Standard identifiers
// stay below 0x800; a few are the DBC's messages.
enum class Kind { Can, Fd, Error, Lin, Input, TriggerPoint, TriggerRecord };

Kind DrawKind(testkit::Mutator& rng) {
    static constexpr Kind kKinds[] = {Kind::Can,   Kind::Can, Kind::Can,          Kind::Fd,           Kind::Fd,
                                      Kind::Error, Kind::Lin, Kind::Input,        Kind::TriggerPoint, Kind::TriggerRecord};
    return kKinds[rng.Below(std::size(kKinds))];
}

std::uint32_t DrawId(testkit::Mutator& rng, bool extended) {
    if (rng.Below(3) == 0) return 0x100 + static_cast<std::uint32_t>(rng.Below(8));
    return extended ? 0x18FF0000u + static_cast<std::uint32_t>(rng.Below(0x10000)) : static_cast<std::uint32_t>(rng.Below(0x800));
}

std::uint8_t DrawChannel(testkit::Mutator& rng) {
    return static_cast<std::uint8_t>(rng.Below(40) == 0 ? 8 + rng.Below(4) : rng.Below(4));
}

// One frame drawn, as either version records it.
struct Drawn {
    Kind kind = Kind::Can;
    std::uint8_t channel = 0;
    std::uint32_t id = 0;
    bool extended = false, remote = false, brs = false, esi = false;
    std::uint8_t length = 0;
    std::array<std::uint8_t, 64> data{};
};

Drawn DrawFrame(testkit::Mutator& rng, bool v3) {
    Drawn f;
    f.kind = DrawKind(rng);
    f.channel = DrawChannel(rng);
    f.extended = rng.Below(4) == 0;
    f.id = DrawId(rng, f.extended);
    f.length = static_cast<std::uint8_t>(rng.Below(9));
    switch (f.kind) {
    case Kind::Can: f.remote = rng.Below(8) == 0; break;
    case Kind::Fd:  // a version-2 file has no CAN FD: a classic frame there
        if (!v3) break;
        f.brs = rng.Below(2) == 1;
        f.esi = rng.Below(4) == 0;
        f.length = static_cast<std::uint8_t>(rng.Below(65));
        break;
    case Kind::Error:
        f.length = 8;
        f.data[1] = static_cast<std::uint8_t>(1u << rng.Below(8));
        break;
    case Kind::Lin: f.id = 0x40000000u | static_cast<std::uint32_t>(rng.Below(0x40)); break;
    case Kind::Input:
        f.id = 0x20000000u | static_cast<std::uint32_t>(rng.Below(2));
        f.channel = static_cast<std::uint8_t>(rng.Below(2));
        f.length = 0;
        break;
    case Kind::TriggerPoint: break;
    case Kind::TriggerRecord: f.id |= 0x80000000u; break;
    }
    for (std::size_t i = 0; i < f.length; ++i) f.data[i] = static_cast<std::uint8_t>(rng.Next());
    if (f.kind == Kind::Error) f.data[0] = 0xE1;
    return f;
}

rg::V3Frame AsV3(const Drawn& d, std::uint64_t micros) {
    rg::V3Frame f;
    f.time = kT0 + micros;
    f.channel = d.channel;
    f.id = d.id;
    f.length = d.length;
    f.data = d.data;
    f.flags = static_cast<std::uint16_t>((d.extended ? 0x40 : 0) | (d.remote ? 0x20 : 0));
    if (d.kind == Kind::Fd) f.flags |= static_cast<std::uint16_t>(0x10 | (d.brs ? 0x100 : 0) | (d.esi ? 0x200 : 0));
    if (d.kind == Kind::Error) f.flags = 0x80;
    if (d.kind == Kind::TriggerPoint) f.flags |= 0x8000;
    return f;
}

rg::V2Frame AsV2(const Drawn& d, std::uint32_t units) {
    rg::V2Frame f;
    f.time = units;
    f.channel = d.channel;
    f.id = d.id;
    f.dlc = d.length;
    std::copy_n(d.data.begin(), f.data.size(), f.data.begin());
    f.flags = static_cast<std::uint8_t>((d.extended ? 0x40 : 0) | (d.remote ? 0x20 : 0));
    if (d.kind == Kind::Error) f.flags = 0x80;
    if (d.kind == Kind::TriggerPoint) f.flags |= 0x10;
    return f;
}

// How a version-2 recording's clock was set while it recorded (a time sync
// soon after power-up, a clock that ran ahead corrected): not at all, back by
// seconds within what it recorded, back by hours (past its start), back just
// past its start, or past its start twice.
enum class ClockRoad { None, Seconds, Hours, PastStart, PastStartTwice, kCount };

const char* ClockRoadName(ClockRoad road) {
    static const char* const kNames[] = {"none", "back by seconds", "back by hours", "back past the start",
                                         "back past the start twice"};
    return kNames[static_cast<int>(road)];
}

// A card of two or three recordings, one after the other over ten minutes
// or so, and the times of their frames as the time range compares them
// (the loggers' milliseconds) and the trigger points among them.
struct BalanceCard {
    std::vector<std::vector<std::int64_t>> millis;    // per file, per frame
    std::vector<std::vector<bool>> triggers;          // per file, per frame: a trigger point
    std::vector<std::int64_t> setBack;                // the times of the frames a clock set back gave
    std::vector<std::int64_t> utc;                    // every frame's own time, UTC microseconds
    std::uint64_t frames = 0;
    std::string told;
};

// The time words of a version-2 recording of `count` frames whose clock
// went back as `road` says (steps drawn from `rng`), in 100 us since its
// start: below 0 where it went back past the start. `back` gets the index
// of each frame after a step back.
std::vector<std::int64_t> ClockTicks(testkit::Mutator& rng, std::size_t count, ClockRoad road, std::vector<bool>* back) {
    std::vector<std::int64_t> ticks;
    back->assign(count, false);
    std::size_t steps = road == ClockRoad::None ? 0 : road == ClockRoad::PastStartTwice ? 2 : 1;
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < steps; ++k) at.push_back(count * (k + 1) / (steps + 1));
    std::int64_t now = 0;
    bool stepped = false;
    for (std::size_t i = 0; i < count; ++i) {
        now += static_cast<std::int64_t>(1 + rng.Below(80000));
        if (std::find(at.begin(), at.end(), i) != at.end()) {
            switch (road) {
            case ClockRoad::Seconds: now -= std::min<std::int64_t>(now - 1, 10000 * static_cast<std::int64_t>(1 + rng.Below(5))); break;
            case ClockRoad::Hours: now -= 10000ll * 3600 * static_cast<std::int64_t>(1 + rng.Below(3)); break;
            default: now = -10000 * static_cast<std::int64_t>(1 + rng.Below(30)) - static_cast<std::int64_t>(rng.Below(10000)); break;
            }
            stepped = true;
        }
        (*back)[i] = stepped;
        ticks.push_back(now);
    }
    return ticks;
}

BalanceCard WriteBalanceCard(testkit::Mutator& rng, const std::string& src, ClockRoad clock = ClockRoad::None,
                             testkit::Mutator* clockRng = nullptr) {
    BalanceCard card;
    const std::size_t files = 2 + rng.Below(2);
    std::uint64_t micros = 0;
    for (std::size_t k = 0; k < files; ++k) {
        // (A card of the clock road has a version-2 recording: its last file at the latest.)
        const bool v3 = rng.Below(3) != 0 && !(clock != ClockRoad::None && k + 1 == files);
        const std::size_t count = 40 + rng.Below(120);
        std::vector<std::int64_t> millis;
        std::vector<bool> triggers;
        const std::string path = src + "/" + std::to_string(k) + ".CRF";
        if (v3) {
            std::vector<rg::V3Frame> frames;
            for (std::size_t i = 0; i < count; ++i) {
                micros += 1 + rng.Below(8000000);
                frames.push_back(AsV3(DrawFrame(rng, true), micros));
                card.utc.push_back(static_cast<std::int64_t>(frames.back().time));
                millis.push_back(static_cast<std::int64_t>((frames.back().time + 28800000000ull) / 1000));
                triggers.push_back((frames.back().flags & 0x8000) != 0);
            }
            WriteV3(path, frames, rng.Below(2) == 1);
        } else {
            // The header's start on the loggers' clock, whole milliseconds.
            const std::uint64_t startMs = static_cast<std::uint64_t>(kDeviceStart) * 1000 + micros / 1000;
            // The clock road's recording has its steps drawn apart: a round
            // without the road draws the card it always drew.
            std::vector<bool> back(count, false);
            const bool road = clock != ClockRoad::None && clockRng;
            const std::vector<std::int64_t> ticks = road ? ClockTicks(*clockRng, count, clock, &back) : std::vector<std::int64_t>{};
            if (road) clock = ClockRoad::None;  // (one recording of the card)
            std::vector<rg::V2Frame> frames;
            std::int64_t now = 0, latest = 0;
            for (std::size_t i = 0; i < count; ++i) {
                now = road ? ticks[i] : now + static_cast<std::int64_t>(1 + rng.Below(80000));
                // (The word wraps below the start, as the logger's does.)
                frames.push_back(AsV2(DrawFrame(rng, false), static_cast<std::uint32_t>(now)));
                millis.push_back((now * 100 + static_cast<std::int64_t>(startMs) * 1000) / 1000);
                card.utc.push_back(now * 100 + static_cast<std::int64_t>(startMs) * 1000 - 28800000000ll);
                triggers.push_back((frames.back().flags & 0x10) != 0);
                if (back[i]) card.setBack.push_back(millis.back());
                latest = std::max(latest, now);
            }
            micros += static_cast<std::uint64_t>(latest) * 100;
            rg::V2File file;
            file.time = startMs;
            rg::V2Block block;
            block.frames = frames;
            file.blocks = {block};
            EXPECT_TRUE(testkit::WriteFile(path, rg::BuildV2(file)));
        }
        card.told += std::to_string(k) + ".CRF: version " + (v3 ? "3" : "2") + ", " + std::to_string(count) + " frames\n";
        card.frames += count;
        card.millis.push_back(std::move(millis));
        card.triggers.push_back(std::move(triggers));
    }
    return card;
}

// The frames the chosen time range or trigger windows leave out, by the
// rules the user is told: a range [start, end) of UTC milliseconds; windows
// of `minutes` around each trigger point of the file, in time order.
// Only the files `read` says were read (all when empty).
std::uint64_t Outside(const BalanceCard& card, const FrameXportParams& p, const std::vector<bool>& read = {}) {
    const bool range = p.startTimeMs != 0 && p.endTimeMs != 0;
    const std::int64_t low = p.startTimeMs + 28800000, high = p.endTimeMs + 28800000;
    const std::int64_t w = static_cast<std::int64_t>(p.extractMinutes) * 60000;
    std::uint64_t outside = 0;
    for (std::size_t f = 0; f < card.millis.size(); ++f) {
        if (!read.empty() && !read[f]) continue;
        const std::vector<std::int64_t>& ms = card.millis[f];
        std::vector<std::int64_t> points;
        for (std::size_t i = 0; i < ms.size(); ++i)
            if (card.triggers[f][i]) points.push_back(ms[i]);
        for (const std::int64_t t : ms) {
            bool in = !range || (t >= low && t < high);
            if (in && p.extractAroundTrigger == 1)
                in = std::any_of(points.begin(), points.end(),
                                 [&](std::int64_t point) { return t >= (point <= w ? 0 : point - w) && t <= point + w; });
            if (!in) ++outside;
        }
    }
    return outside;
}

// Whether each frame of one output of a frame format lies at a time the
// card's frames were given (`truth`, sorted), within the format's unit:
// absolute times as they are, relative ones all from one origin. The rows
// are the outside reader's ("F time ...", the time "a" or "r" and microseconds).
bool AtTheirOwnTimes(const std::vector<std::int64_t>& truth, const std::vector<std::vector<std::string>>& rows,
                     std::int64_t tolerance, std::string* off) {
    std::vector<std::pair<char, std::int64_t>> times;
    for (const std::vector<std::string>& row : rows)
        if (row.size() > 1 && row[0] == "F" && row[1].size() > 1) times.emplace_back(row[1][0], std::stoll(row[1].substr(1)));
    auto near = [&](std::int64_t t) {
        const auto it = std::lower_bound(truth.begin(), truth.end(), t - tolerance);
        return it != truth.end() && *it <= t + tolerance;
    };
    auto allFrom = [&](std::int64_t shift) {
        for (const auto& [kind, t] : times)
            if (!near(t + shift)) {
                *off = std::string(1, kind) + std::to_string(t) + (shift ? " (from the origin " + std::to_string(shift) + ")" : "");
                return false;
            }
        return true;
    };
    if (times.empty()) return true;
    if (times.front().first == 'a') return allFrom(0);
    for (const std::int64_t t : truth)
        if (allFrom(t - times.front().second)) return true;
    return false;
}

// The frames the issue lines say were not converted.
std::uint64_t DroppedByLines(const std::vector<std::wstring>& issues) {
    static const std::string kDropped = " 帧未转换: ";
    std::uint64_t sum = 0;
    for (const std::wstring& issue : issues) {
        const std::string line = plat::WideToUtf8(issue);
        const std::size_t to = line.find(kDropped);
        if (to == std::string::npos) continue;
        const std::size_t from = line.rfind(' ', to - 1);
        sum += std::stoull(line.substr(from + 1, to - from - 1));
    }
    return sum;
}

// The result the lines of a run call for: a frame dropped as damage makes it
// damaged; else something asked for in no output; else a frame's time that
// reads two ways; else frames the format cannot hold; else plain success.
int BalanceResultOfLines(const std::vector<std::wstring>& issues) {
    static const std::wstring kDamage[] = {L"帧未转换: 通道与文件名中的通道不符", L"帧未转换: 数据长度无效",
                                           L"帧未转换: 通道号超出范围", L"帧未转换: 其他"};
    bool damaged = false, missing = false, doubt = false, limits = false;
    for (const std::wstring& line : issues) {
        for (const std::wstring& why : kDamage) damaged = damaged || line.find(why) != std::wstring::npos;
        missing = missing || line.find(L"未出现在总线上") != std::wstring::npos ||
                  line.find(L"不在任何输出") != std::wstring::npos;
        doubt = doubt || line.find(L"的时间有两种读法") != std::wstring::npos;
        limits = limits || line.find(L"帧未转换: ") != std::wstring::npos || line.find(L"只保存其前 8 字节") != std::wstring::npos;
    }
    return damaged ? kXportDamaged : missing ? kXportChosenMissing : doubt ? kXportTimesInDoubt
                                    : limits ? kXportFormatLimits : kXportOk;
}

// The first of the card's files whose lines name frames dropped as damage
// (`files` when none): with "abort" chosen the run ends after it.
std::size_t FirstDamaged(const std::vector<std::wstring>& issues, const std::string& src, std::size_t files) {
    for (std::size_t f = 0; f < files; ++f) {
        const std::wstring path = plat::Utf8ToWide(src + "/" + std::to_string(f) + ".CRF: ");
        for (const std::wstring& line : issues)
            if (line.rfind(path, 0) == 0 && BalanceResultOfLines({line}) == kXportDamaged) return f;
    }
    return files;
}

// Counts the frames in the outputs of each "format folder" pair: ASC and
// BLF frames of CAN slots by python-can (which must agree with the lines and
// objects), their LIN and digital-input files by their lines and objects;
// TXT, CSV and TRC by their lines (python-can reads no TRC file of version
// 1.3), the binary formats by their records,
// MAT by the samples scipy reads (one signal a message). "-" for the timed
// formats, whose rows are samples, not frames.
const char* kCountOutputs = R"(
import can, os, struct, sys, zlib, scipy.io

def lines(path):
    with open(path, 'rb') as f:
        rows = f.read().split(b'\n')
    return [r.rstrip(b'\r') for r in rows if r.strip()]

def timed(rows):
    return sum(1 for r in rows if r[:1].isdigit() or r[:1] == b'-')

def blf_objects(path):
    data = open(path, 'rb').read()
    pos = struct.unpack_from('<I', data, 4)[0]
    stream = b''
    while pos + 16 <= len(data):
        sig, hsize, hver, size, kind = struct.unpack_from('<4sHHII', data, pos)
        assert sig == b'LOBJ', (path, pos)
        if kind == 10:
            method = struct.unpack_from('<H', data, pos + 16)[0]
            body = data[pos + 32:pos + size]
            stream += zlib.decompress(body) if method == 2 else body
        pos += size + size % 4
    count, pos = 0, 0
    while pos + 16 <= len(stream):
        sig, hsize, hver, size, kind = struct.unpack_from('<4sHHII', stream, pos)
        assert sig == b'LOBJ', (path, pos)
        count += 1
        pos += size + size % 4
    return count

def count(fmt, top):
    total = 0
    for folder, _, names in os.walk(top):
        slot = os.path.basename(folder)
        for name in names:
            path = os.path.join(folder, name)
            ext = os.path.splitext(name)[1].lower()
            if slot.startswith('DIN') or (ext == '.txt' and fmt not in ('TXT',)):
                total += timed(lines(path))
            elif fmt in ('TXT', 'CSV'):
                total += timed(lines(path))
            elif fmt == 'ASC':
                own = timed(lines(path))
                if slot.startswith('CAN'):
                    read = len(list(can.ASCReader(path)))
                    assert read == own, (path, read, own)
                total += own
            elif fmt == 'TRC':
                total += sum(1 for r in lines(path) if not r.startswith(b';'))
            elif fmt == 'BLF':
                own = blf_objects(path)
                if slot.startswith('CAN'):
                    read = len(list(can.BLFReader(path)))
                    assert read == own, (path, read, own)
                total += own
            elif fmt == 'RECVIX' and ext == '.frame':
                total += os.path.getsize(path) // 40
            elif fmt == 'SCOPIX' and ext == '.frame':
                total += os.path.getsize(path) // 48
            elif fmt == 'PROVIX' and ext == '.can':
                total += (os.path.getsize(path) - 20) // 24
            elif fmt == 'MAT' and ext == '.mat':
                m = scipy.io.loadmat(path)
                total += sum(m[k].shape[0] for k in m if not k.startswith('__'))
    return total

args = sys.argv[1:]
for fmt, top in zip(args[0::2], args[1::2]):
    print('count', fmt, '-' if fmt in ('CSV-MULTI', 'CSV-SINGLE', 'DBC-CSV', 'MAT-GRID') else count(fmt, top))
)";

// The target folder taken while the run writes (a clean-up tool, a share
// reset), in a format drawn for the round: between the outputs of two source
// files (as the last one is read, the outputs of those before closed), or
// during an output (as its first bytes are written, the outputs of the card
// one a slot). The run is never a
// success: an output that could not be made after it, or a write to one
// taken that fails (MAT's), fails the writes (3); a run read through names
// each output gone at its end and counts its frames as in no output (17).
void RemoveTheTargetFolder(const FrameXportParams& base, const BalanceCard& card, const std::string& src,
                           const testkit::TempDir& dir, int round) {
    testkit::Mutator rng(0xF01DE2ull + static_cast<std::uint64_t>(round));
    const ExportFormat& format = kEveryFormat[rng.Below(std::size(kEveryFormat))];
    const std::string last = src + "/" + std::to_string(card.millis.size() - 1) + ".CRF";
    for (const bool during : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + (during ? ", the target folder removed during an output"
                                                        : ", the target folder removed between outputs"));
        const std::string dst = dir.file(std::string("gone-") + format.name + (during ? "-during" : "-between"));
        FrameXportParams p = base;
        p.type = format.type;
        p.matStep = format.grid ? 60 : 0;
        p.dstDir = plat::Utf8ToWide(dst);
        p.startTimeMs = p.endTimeMs = 0;  // (frames placed, outputs made)
        p.extractAroundTrigger = 0;
        if (during) {
            // One output a slot for the whole card, written at its end: the
            // first is taken as it is written, those after it are made anew.
            p.splitMode = 0;
            p.splitValue = 1000000;
        }
        struct Taking : Listener {
            std::string dst;
            bool armed = false, removed = false;
            // Takes the folder once it holds an output.
            void Take() {
                std::error_code error;
                for (fs::recursive_directory_iterator it(dst, error), end; !error && it != end; it.increment(error))
                    if (it->is_regular_file()) {
                        removed = fs::remove_all(dst) != 0;
                        return;
                    }
            }
            void OnMessage(const wchar_t* text) override {
                Listener::OnMessage(text);
                if (armed && !removed && std::wstring(text).rfind(L"正在写: ", 0) == 0) Take();
            }
        } taking;
        taking.dst = dst;
        taking.armed = during;
        framexport::CFrameXportMgr manager;
        manager.SetFilesAtOnce(1);  // (the files in turn: those before the last one have closed their outputs)
        manager.SetListener(&taking);
        manager.SetRecordReads([&](int reader, void* buffer, std::uint32_t size, DTU_PieceSink sink, void* context) {
            if (!during && !taking.removed && DTU_GetFilePath(reader) == last) taking.Take();
            return DTU_ReadRecords(reader, buffer, size, sink, context);
        });
        ASSERT_TRUE(manager.Init(&p));
        const int code = manager.Start();
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        SCOPED_TRACE(Joined(issues));
        if (!taking.removed) continue;  // (no output was there to take)
        EXPECT_NE(code, kXportOk);
        auto says = [&](const std::wstring& words) {
            return std::any_of(issues.begin(), issues.end(), [&](const std::wstring& l) { return l.find(words) != std::wstring::npos; });
        };
        // The words: an output that could not be made, or one taken.
        const bool gone = says(L"输出文件在转换结束时已不在磁盘上"), notMade = says(L"无法创建文件");
        EXPECT_TRUE(gone || notMade);
        if (code == kXportDamaged) {
            // (Read through: the verdict first, the frames lost with what
            // was taken counted where the format's outputs hold frames.)
            EXPECT_TRUE(gone);
            ASSERT_FALSE(issues.empty());
            EXPECT_EQ(issues.front().rfind(L"转换完成, 但", 0), 0u);
            if (format.type != kExportCsvMulti && format.type != kExportCsvSingle && format.type != kExportCsvDbc &&
                format.type != kExportMat) {
                EXPECT_TRUE(says(L"帧不在任何输出文件中"));
            }
        } else {
            // A write failed; or "abort" ended the run at damage before; or
            // what was taken held no row of a timed identifier, which no
            // output holds.
            EXPECT_TRUE(code == kXportWriteFailed || code == kXportEndedAtDamage || code == kXportChosenMissing) << code;
        }
    }
}

}  // namespace

TEST(BalanceProperty, EveryFrameIsInAnOutputOrNamed) {
    ProgramFolder program;
    const int rounds = BalanceRounds();
    for (int round = 0; round < rounds; ++round) {
        // Each round draws from seeds of its own: the rounds deal to entries (LS_BALANCE_PARTS, LS_BALANCE_PART).
        if (!testkit::InEnvPart("LS_BALANCE_PARTS", "LS_BALANCE_PART", static_cast<std::size_t>(round))) continue;
        testkit::Mutator rng(0xBA1A2CEDull + static_cast<std::uint64_t>(round) * 0x9E3779B97F4A7C15ull);
        // The clock roads in turn, a round without one between them.
        const ClockRoad clock = static_cast<ClockRoad>(round % static_cast<int>(ClockRoad::kCount));
        testkit::Mutator clockRng(0xC10CCull + static_cast<std::uint64_t>(round));
        testkit::TempDir dir;
        const std::string src = dir.file("rec");
        fs::create_directories(src);
        const BalanceCard card = WriteBalanceCard(rng, src, clock, &clockRng);
        // The signal export reads a timed recording's configuration beside the records.
        ASSERT_TRUE(testkit::WriteFile(
            src + "/dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=100\r\nTrgCnt=1\r\n[TRG0]\r\nIdS=256\r\nIdL=263\r\nOp=6\r\n"));
        SIGCODEC_Handle codec = LoadedCodec(dir, kBalanceDbc);

        FrameXportParams base = Params(src, dir.file("out"), kExportTxt);
        base.relativeTime = static_cast<std::uint8_t>(rng.Below(2));
        base.channelMerge = rng.Below(4) == 0 ? 1 : 0;
        base.triggerMode = static_cast<std::int32_t>(rng.Below(2));
        base.abortOnError = rng.Below(4) == 0 ? 1 : 0;
        if (rng.Below(3) == 0) {
            const std::int64_t first = static_cast<std::int64_t>(kT0 / 1000);
            base.startTimeMs = first + static_cast<std::int64_t>(rng.Below(300000));
            base.endTimeMs = base.startTimeMs + 60000 + static_cast<std::int64_t>(rng.Below(600000));
        }
        if (rng.Below(3) == 0) {
            base.extractAroundTrigger = 1;
            base.extractMinutes = 1;
        }
        // A clock set back: a range through the times it gave, which takes
        // half of those frames, so that each frame counts inside or outside
        // only at the time its clock gave it (not 429,496.7296 s late, nor at
        // the start, nor hours off).
        if (!card.setBack.empty()) {
            std::vector<std::int64_t> times = card.setBack;
            std::sort(times.begin(), times.end());
            base.startTimeMs = times[times.size() / 2] - 28800000;
            base.endTimeMs = times.back() + 1 - 28800000;
        }
        base.dbcPath = plat::Utf8ToWide(dir.file("net.dbc"));
        base.dbcHandle = codec;
        for (int m = 0; m < 8; ++m) base.selectedSignals["M" + std::to_string(m)] = {"S" + std::to_string(m)};
        base.timedPeriod = 100;
        for (auto& ids : base.timedIds) ids = {0x100, 0x101, 0x102, 0x103};
        for (auto& ids : base.exportIds) ids = {0x100, 0x101, 0x102, 0x103};
        // Now and then a card pulled: a source after the first gone since the
        // scan. "Abort" ends the run there, "ignore" reads the sources after it.
        const std::size_t files = card.millis.size();
        const std::size_t lost = rng.Below(3) == 0 ? 1 + rng.Below(files - 1) : files;
        const std::string lostPath = src + "/" + std::to_string(lost) + ".CRF";
        const std::string lostBytes = lost < files ? testkit::ReadFile(lostPath) : std::string();
        const std::string options = "relativeTime " + std::to_string(base.relativeTime) + ", channelMerge " +
                                    std::to_string(base.channelMerge) + ", triggerMode " +
                                    std::to_string(base.triggerMode) + ", abortOnError " +
                                    std::to_string(base.abortOnError) + ", range " + std::to_string(base.startTimeMs) +
                                    "-" + std::to_string(base.endTimeMs) + ", around triggers " +
                                    std::to_string(base.extractAroundTrigger) +
                                    (lost < files ? ", " + std::to_string(lost) + ".CRF gone since the scan" : "") +
                                    ", clock " + ClockRoadName(clock);
        SCOPED_TRACE("round " + std::to_string(round) + " (" + options + "), card:\n" + card.told);

        // The frame formats' outputs of a card whose clock was set back, each
        // read back for its frames' times.
        struct TimeCheck {
            std::string run;
            std::int64_t tolerance;
        };
        std::vector<testkit::ConversionOutput> timed;
        std::vector<TimeCheck> timeChecks;  // one an output
        std::vector<std::string> counted;  // "format folder" pairs for the outside readers
        std::vector<std::string> runs;      // "format, times" of each pair
        std::map<std::string, framexport::SourceAccount> sums;  // of each run's files
        std::map<std::string, std::string> said;  // the issues of each run, a line each
        // A card whose clock was set back goes through every format in both time modes.
        std::vector<std::uint8_t> modes = {base.relativeTime};
        if (!card.setBack.empty()) modes = {0, 1};
        for (const std::uint8_t relative : modes)
        for (const ExportFormat& format : kEveryFormat) {
            const std::string run = std::string(format.name) + (relative ? ", relative times" : ", absolute times");
            SCOPED_TRACE(run);
            FrameXportParams p = base;
            p.type = format.type;
            p.relativeTime = relative;
            p.matStep = format.grid ? 60 : 0;
            const std::string dst = dir.file(std::string("out-") + format.name + (relative ? "-r" : "-a"));
            p.dstDir = plat::Utf8ToWide(dst);
            framexport::CFrameXportMgr manager;
            ASSERT_TRUE(manager.Init(&p));
            if (lost < files) fs::remove(lostPath);
            const int code = manager.Start();
            if (lost < files) {
                ASSERT_TRUE(testkit::WriteFile(lostPath, lostBytes));
            }
            std::vector<std::wstring> issues;
            manager.GetIssues(&issues);
            for (const std::wstring& issue : issues) said[run] += plat::WideToUtf8(issue) + "\n";
            const std::uint64_t lines = DroppedByLines(issues);
            // The files read to their end: with "abort", none after the
            // first damaged (the run ended there) or the one gone; with
            // "ignore", all but the one gone.
            const std::size_t damaged = base.abortOnError == 1 ? FirstDamaged(issues, src, files) : files;
            std::vector<bool> read(files, true);
            for (std::size_t f = 0; f < files; ++f)
                read[f] = f != lost && (base.abortOnError == 0 || (f <= damaged && f < lost));
            std::uint64_t frames = 0;
            for (std::size_t f = 0; f < files; ++f) frames += read[f] ? card.millis[f].size() : 0;
            const std::uint64_t outside = Outside(card, base, read);
            // Plain success only where nothing was dropped: a frame dropped as
            // damage is the damaged result, one the format cannot hold its
            // limit. A source gone fails the run's reading, unless "abort"
            // ended the run at damage before it.
            // A run whose every frame lay outside the range or windows wrote nothing, and says so.
            const int expected = lost < files ? (damaged < lost ? kXportEndedAtDamage : kXportReadFailed)
                                 : damaged < files - 1       ? kXportEndedAtDamage
                                 : frames != 0 && outside == frames ? kXportNothingInRange
                                                                    : BalanceResultOfLines(issues);
            EXPECT_EQ(code, expected) << said[run];
            // Every file read to its end, its account closed: what the lines
            // say is what it dropped, and no frame is left to "other".
            framexport::SourceAccount& sum = sums[run];
            for (const framexport::SourceAccount& account : manager.LastAccounts()) {
                EXPECT_EQ(account.Accounted(), account.frames);
                EXPECT_EQ(account.dropped[framexport::kDropOther], 0u) << said[run];
                sum.frames += account.frames;
                sum.placed += account.placed;
                sum.outside += account.outside;
                sum.unchosen += account.unchosen;
                for (int kind = 0; kind < framexport::kDropKinds; ++kind) sum.dropped[kind] += account.dropped[kind];
            }
            EXPECT_EQ(sum.frames, frames);
            EXPECT_EQ(sum.outside, outside);
            EXPECT_EQ(sum.frames - sum.placed - sum.outside - sum.unchosen, lines) << said[run];
            // Only the signals export leaves frames out as carrying nothing chosen.
            if (format.type != kExportMat) {
                EXPECT_EQ(sum.unchosen, 0u);
            }
            counted.push_back(format.name);
            counted.push_back(dst);
            runs.push_back(run);
            // (Not the formats of rows, nor TXT and raw CSV, whose trigger
            // lines the reader does not read: the frame-time tests read their times.)
            const bool ofFrames = format.type != kExportCsvMulti && format.type != kExportCsvSingle &&
                                format.type != kExportCsvDbc && format.type != kExportMat &&
                                format.type != kExportTxt && format.type != kExportCsv;
            if (!card.setBack.empty() && ofFrames)
                for (const testkit::ConversionOutput& file : FrameOutputs(format, relative != 0, dst)) {
                    timed.push_back(file);
                    timeChecks.push_back({run, TimeTolerance(format.type, relative != 0)});
                }
        }
        if (!timed.empty()) {
            std::vector<std::int64_t> truth = card.utc;
            std::sort(truth.begin(), truth.end());
            const std::vector<testkit::ConversionOutputRead> read = testkit::ReadConversionOutputs(timed);
            ASSERT_EQ(read.size(), timed.size());
            for (std::size_t f = 0; f < timed.size(); ++f) {
                EXPECT_TRUE(read[f].error.empty()) << timed[f].path << ": " << read[f].error;
                std::string off;
                EXPECT_TRUE(AtTheirOwnTimes(truth, read[f].rows, timeChecks[f].tolerance, &off))
                    << timeChecks[f].run << ": " << timed[f].path << " holds a frame at " << off
                    << ", no time the card's clocks gave:\n"
                    << said[timeChecks[f].run];
            }
        }
        // The readers' warnings come on the same stream: only the count lines count.
        std::istringstream out(RunPython(kCountOutputs, counted));
        std::size_t told = 0;
        for (std::string line; std::getline(out, line);) {
            std::istringstream words(line);
            std::string tag, name, frames;
            if (!(words >> tag >> name >> frames) || tag != "count") continue;
            // (The counts come in the order of the pairs.)
            if (told >= runs.size()) break;
            const std::string& run = runs[told++];
            if (frames == "-") continue;
            // What the outputs hold is what was placed in them: a frame each,
            // or for MAT a sample of the one signal of its message.
            EXPECT_EQ(std::stoull(frames), sums[run].placed)
                << run << ": " << frames << " frames in the outputs, " << sums[run].placed << " placed:\n"
                << said[run];
        }
        EXPECT_EQ(told, runs.size());
        if (lost == files) RemoveTheTargetFolder(base, card, src, dir, round);
        SIGCODEC_Release(codec);
    }
}

}  // namespace fxtest
