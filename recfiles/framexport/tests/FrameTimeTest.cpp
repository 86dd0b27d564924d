// Every frame at its own time and of its own kind, in every format: cards
// recorded as loggers record a bus (periodic messages with counters and
// values, jitter, error frames and remote requests) in files of both
// versions, in any order, with clocks set while recording, frames before a
// file's start and second recordings joined to the first, converted into
// all twelve formats and gridded MAT, with every split and both time stamp
// choices. Each output is read back by an outside reader (python-can, the
// csv module, scipy and h5py, or a reader of the format's record layout),
// all of a test's outputs in one run of it; every frame's absolute time, or
// where a format holds none its time from the output's first frame, must be
// the one recorded, and every frame must come out of its own kind or be
// named as one the format cannot hold.
#include "FxTestUtil.h"

#include "testkit/Mutation.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <memory>
#include <optional>

namespace fxtest {

namespace {

constexpr std::int64_t kUtc8Us = 28800000000;

// A frame as the bus carried it, as every output must give it back.
struct TrueFrame {
    std::int64_t utc = 0;  // microseconds
    char kind = 'D';       // D data, R remote request, E error frame
    std::uint32_t id = 0;
    std::string data;          // hex, as the outputs show it (data frames)
    std::uint32_t serial = 0;  // data frames: the number in their bytes 4..7, one a frame
};

// A recording of the bus: its clock read `startUs` (UTC) when the bus time
// was 0, and was set as `sets` say.
struct BusRecording {
    std::int64_t startUs = 0;
    std::size_t frames = 500;
    std::vector<rg::ClockSet> sets = {};
    // The bus falls quiet: from bus time `atUs` on, its frames come `byUs` later.
    std::vector<rg::ClockSet> pauses = {};
};

// A record file: one recording, or a second one joined to it (a copy that
// put its bytes after the first's).
struct CardFile {
    bool v3 = false;
    std::vector<BusRecording> recordings;
    // A version-2 file of one recording whose start is lost: its first
    // block's ring written from slot `wrapAt` on (its oldest frames behind
    // the write position), then zeros over the card's first sector (the
    // header, the first block's header and the records there), or other
    // bytes over the header's start alone. Its name tells no date.
    enum class StartLost { No, FirstSector, StartField } startLost = StartLost::No;
    std::uint32_t wrapAt = 0;
};

// The eight messages of the bus, 0x100 to 0x107, each with one signal over
// its bytes 4..7: the frame's number.
std::string SerialDbc() {
    std::string dbc = "VERSION \"\"\n\n";
    for (int m = 0; m < 8; ++m)
        dbc += plat::Format("BO_ %d M%X: 8 Ecu\n SG_ S%X : 32|32@1+ (1,0) [0|0] \"\" Dash\n\n", 0x100 + m, 0x100 + m,
                            0x100 + m);
    return dbc;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += plat::Format("%02x", bytes[i]);
    return out;
}

// A folder of record files and every frame they hold; the device
// configuration of a timed recording of the eight messages beside them.
struct Card {
    SourceFolder folder;
    std::vector<TrueFrame> frames;
    std::string told;  // a line a file
    std::uint32_t serial = 1;
    std::uint32_t seed = 1;

    Card() {
        EXPECT_TRUE(testkit::WriteFile(folder.src + "/dev.ini", "[GEN]\r\nTrgMode=3\r\nTmNDA=1\r\nTmPd=10\r\nTrgCnt=1\r\n"
                                                               "[TRG0]\r\nIdS=256\r\nIdL=263\r\nOp=6\r\n"));
        EXPECT_TRUE(testkit::WriteFile(folder.dir.file("net.dbc"), SerialDbc()));
    }

    void Add(const std::string& name, const CardFile& source) {
        std::string bytes;
        told += name + ": version " + (source.v3 ? "3" : "2");
        for (const BusRecording& r : source.recordings) {
            rg::BusSpec bus;
            bus.seed = seed++;
            bus.messages = 8;
            bus.counters = true;
            bus.values = true;
            bus.jitterUs = 15;
            bus.errorEvery = 97;
            bus.remoteEvery = 151;
            std::vector<rg::BusFrame> sent = rg::RecordBus(bus, r.frames);
            for (const rg::ClockSet& pause : r.pauses)
                for (rg::BusFrame& f : sent)
                    if (f.at >= pause.atUs) f.at += static_cast<std::uint64_t>(pause.byUs);
            std::map<std::uint32_t, std::uint32_t> ids;  // the messages by their first frame
            std::vector<std::uint32_t> serials(sent.size(), 0);
            for (std::size_t k = 0; k < sent.size(); ++k) {
                rg::BusFrame& f = sent[k];
                if (f.kind != rg::BusKind::Data) continue;
                f.id = ids.emplace(f.id, 0x100 + static_cast<std::uint32_t>(ids.size())).first->second;
                serials[k] = serial++;
                for (int b = 0; b < 4; ++b) f.data[4 + b] = static_cast<std::uint8_t>(serials[k] >> (8 * b));
            }
            const std::vector<std::uint64_t> utc = rg::ClockTimes(sent, static_cast<std::uint64_t>(r.startUs), r.sets);
            std::vector<std::int64_t> at(sent.size());
            if (source.v3) {
                rg::V3File file = rg::LoggerV3File(rg::BusV3Frames(sent, utc), 250, seed % 2 == 0);
                bytes += rg::BuildV3(file);
                for (std::size_t k = 0; k < sent.size(); ++k) at[k] = static_cast<std::int64_t>(utc[k]);
            } else {
                // The header's start on the logger's clock, a few milliseconds before the first frame.
                const std::uint64_t headerMs = static_cast<std::uint64_t>(r.startUs + kUtc8Us) / 1000 - seed % 7;
                const std::vector<rg::V2Frame> v2 = rg::BusV2Frames(sent, utc, headerMs);
                rg::V2File file = rg::LoggerV2File(v2, kPerBlock, headerMs);
                file.blocks[0].wrapAt = source.wrapAt;
                bytes += rg::BuildV2(file);
                // Each frame at the time its clock gave it, in the word's 100 us: before the
                // header's start too (a clock set back past it), never the wrapped word's.
                const auto header = static_cast<std::int64_t>(headerMs * 1000);
                for (std::size_t k = 0; k < sent.size(); ++k) {
                    const std::int64_t since = static_cast<std::int64_t>(utc[k]) + kUtc8Us - header;
                    at[k] = header + (since >= 0 ? since / 100 : -((-since + 99) / 100)) * 100 - kUtc8Us;
                }
                if (source.startLost != CardFile::StartLost::No) StartLost(source, header, sent, at);
            }
            for (std::size_t k = 0; k < sent.size(); ++k) {
                if (at[k] == kLost) continue;
                const rg::BusFrame& f = sent[k];
                TrueFrame t;
                t.utc = at[k];
                t.kind = f.kind == rg::BusKind::Error ? 'E' : f.kind == rg::BusKind::Remote ? 'R' : 'D';
                t.id = f.id;
                t.serial = serials[k];
                if (t.kind == 'D') t.data = Hex(f.data.data(), f.length);
                frames.push_back(t);
            }
            told += plat::Format(", %zu frames from %" PRId64 " us", r.frames, r.startUs);
            for (const rg::ClockSet& set : r.sets) told += plat::Format(" (set %+" PRId64 " us at %" PRIu64 ")", set.byUs, set.atUs);
        }
        if (source.startLost == CardFile::StartLost::FirstSector) {
            std::fill_n(bytes.begin(), kSector, '\0');
            told += plat::Format(", its first ring written from slot %u, zeros over its first sector", source.wrapAt);
        } else if (source.startLost == CardFile::StartLost::StartField) {
            for (std::size_t b = 8; b < 16; ++b) bytes[b] = static_cast<char>(0xA5 + 37 * b);
            told += plat::Format(", its first ring written from slot %u, other bytes over its start", source.wrapAt);
        }
        told += "\n";
        ASSERT_TRUE(testkit::WriteFile(folder.src + "/" + name, bytes));
    }

private:
    static constexpr std::size_t kPerBlock = 200;
    static constexpr std::size_t kSector = 512;
    static constexpr std::int64_t kLost = INT64_MIN;

    // With its start lost, a file's frames count from the earliest one read,
    // which lies on 1970-01-01 00:00 UTC (to the millisecond its word gives):
    // each frame at its word's time after that one's millisecond. Those the
    // lost sector held are none (`kLost`).
    static void StartLost(const CardFile& source, std::int64_t header, const std::vector<rg::BusFrame>& sent,
                          std::vector<std::int64_t>& at) {
        std::vector<std::int64_t> ticks(sent.size());
        std::int64_t earliest = INT64_MAX;
        for (std::size_t k = 0; k < sent.size(); ++k) {
            ticks[k] = (at[k] + kUtc8Us - header) / 100;
            const std::size_t slot = (source.wrapAt + k) % kPerBlock;
            const bool lost = source.startLost == CardFile::StartLost::FirstSector && k < kPerBlock &&
                              24 + 8 + slot * 20 < kSector;
            if (lost) ticks[k] = kLost;
            else earliest = std::min(earliest, ticks[k]);
        }
        for (std::size_t k = 0; k < sent.size(); ++k)
            at[k] = ticks[k] == kLost ? kLost : ticks[k] * 100 - earliest / 10 * 1000;
    }
};

// The step of the gridded MAT outputs, seconds.
constexpr std::uint32_t kGridStep = 1;

// The frames a run's lines say were not converted, by why.
std::map<std::string, std::uint64_t> NamedDrops(const std::vector<std::wstring>& issues) {
    static const std::string kDropped = " 帧未转换: ";
    std::map<std::string, std::uint64_t> named;
    for (const std::wstring& issue : issues) {
        const std::string line = plat::WideToUtf8(issue);
        const std::size_t to = line.find(kDropped);
        if (to == std::string::npos) continue;
        const std::size_t from = line.rfind(' ', to - 1);
        named[line.substr(to + kDropped.size())] += std::stoull(line.substr(from + 1, to - from - 1));
    }
    return named;
}

const std::string kErrorFramesNamed = "错误帧, 此格式无法保存";

// One conversion of a card and what became of it.
struct Run {
    std::string what;
    const ExportFormat* format = nullptr;
    bool relative = false;
    int code = -1;
    std::vector<std::wstring> issues;
    std::vector<testkit::ConversionOutput> files;
};

// How close a format's times come to a frame's own (microseconds).
std::int64_t Tolerance(const Run& run) { return TimeTolerance(run.format->type, run.relative); }

// A frame's time as a reader gives it: "a" absolute or "r" relative.
bool ReadTime(const std::string& field, std::int64_t* micros, bool* relative) {
    if (field.size() < 2 || (field[0] != 'a' && field[0] != 'r')) return false;
    *relative = field[0] == 'r';
    // (A time past what 64 signed bits hold is none: an unsigned one wrapped below 1970.)
    errno = 0;
    char* end = nullptr;
    *micros = std::strtoll(field.c_str() + 1, &end, 10);
    return errno == 0 && end != field.c_str() + 1 && *end == '\0';
}

std::uint32_t SerialOf(const std::string& dataHex) {
    if (dataHex.size() < 16) return 0;
    std::uint32_t serial = 0;
    for (int b = 3; b >= 0; --b) serial = serial << 8 | static_cast<std::uint32_t>(std::stoul(dataHex.substr(8 + 2 * b, 2), nullptr, 16));
    return serial;
}

// The checks of one run against the card; each failure a line.
class RunCheck {
public:
    RunCheck(const Card& card, const Run& run) : card_(card), run_(run), tolerance_(Tolerance(run)) {
        for (std::size_t i = 0; i < card.frames.size(); ++i)
            if (card.frames[i].serial != 0) bySerial_[card.frames[i].serial] = i;
    }

    std::vector<std::string> Check(const std::vector<testkit::ConversionOutputRead>& read) {
        if (run_.code != kXportOk && run_.code != kXportDamaged && run_.code != kXportFormatLimits &&
            run_.code != kXportTimesInDoubt)
            Fail("result " + std::to_string(run_.code));
        for (std::size_t f = 0; f < read.size(); ++f) {
            if (!read[f].error.empty()) Fail(run_.files[f].path + ": the reader: " + read[f].error);
            File(run_.files[f].path, read[f].rows);
        }
        switch (run_.format->type) {
        case kExportMat:
        case kExportCsvDbc:
        case kExportCsvMulti:
        case kExportCsvSingle: Samples(); break;
        default: Frames();
        }
        return failures_;
    }

private:
    void Fail(const std::string& line) {
        if (failures_.size() < 8) failures_.push_back(line);
    }

    const TrueFrame* BySerial(std::uint32_t serial) const {
        const auto it = bySerial_.find(serial);
        return it == bySerial_.end() ? nullptr : &card_.frames[it->second];
    }

    // A time as read, made absolute: a relative one from the file's first
    // data frame (its shift found there).
    bool Absolute(const std::string& field, std::optional<std::int64_t>& shift, std::int64_t truth, std::int64_t* at) {
        bool relative = false;
        if (!ReadTime(field, at, &relative)) return false;
        if (!relative) return true;
        if (!shift && truth == kNone) return false;
        if (!shift) shift = truth - *at;
        *at += *shift;
        return true;
    }

    void File(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
        std::optional<std::int64_t> shift;
        std::map<std::string, std::vector<double>> columns;  // a gridded file's
        for (const std::vector<std::string>& row : rows) {
            const std::string& tag = row[0];
            if (tag == "F" && row.size() >= 6) {
                const char kind = row[2][0];
                const std::uint32_t serial = kind == 'D' ? SerialOf(row[5]) : 0;
                const TrueFrame* truth = BySerial(serial);
                std::int64_t at = 0;
                bool relative = false;
                if (!ReadTime(row[1], &at, &relative)) {
                    Fail(path + ": a frame's time no number: " + row[1]);
                    continue;
                }
                // A file's frames before its first data frame: their times from it.
                if (!Absolute(row[1], shift, truth && truth->data == row[5] ? truth->utc : kNone, &at)) {
                    pending_.push_back({path, row});
                    continue;
                }
                got_[Key(kind, std::stoul(row[4], nullptr, 16), row[5])].push_back({at, path});
            } else if (tag == "S" && row.size() >= 4) {
                const TrueFrame* truth = BySerial(static_cast<std::uint32_t>(std::stod(row[3])));
                std::int64_t at = 0;
                if (!truth || row[2] != plat::Format("S%X", truth->id)) {
                    Fail(path + ": a sample of no frame: " + row[2] + " " + row[3]);
                    continue;
                }
                if (!Absolute(row[1], shift, truth->utc, &at)) {
                    Fail(path + ": a sample's time no number: " + row[1]);
                    continue;
                }
                if (std::llabs(at - truth->utc) > tolerance_)
                    Fail(plat::Format("%s: %s of frame %u at %" PRId64 " us, recorded at %" PRId64, path.c_str(),
                                      row[2].c_str(), truth->serial, at, truth->utc));
                ++sampled_[truth->serial];
            } else if (tag == "C" && row.size() >= 2) {
                Row(path, row);
            } else if (tag == "G" && row.size() >= 3) {
                std::vector<double>& column = columns[row[1]];
                for (std::size_t at = 0, end; at <= row[2].size(); at = end + 1) {
                    end = row[2].find(',', at);
                    if (end == std::string::npos) end = row[2].size();
                    column.push_back(std::stod(row[2].substr(at, end - at)));
                }
            }
        }
        // Frames of a relative file read before its first data frame.
        for (auto it = pending_.begin(); it != pending_.end();) {
            if (it->first != path || !shift) {
                ++it;
                continue;
            }
            std::int64_t at = 0;
            bool relative = false;
            ReadTime(it->second[1], &at, &relative);
            got_[Key(it->second[2][0], std::stoul(it->second[4], nullptr, 16), it->second[5])].push_back({at + *shift, path});
            it = pending_.erase(it);
        }
        if (!columns.empty()) Grid(path, columns);
    }

    // A row of the timed formats takes the time of the frame of its lowest
    // identifier (the first of the cycle).
    void Row(const std::string& path, const std::vector<std::string>& row) {
        std::int64_t at = 0;
        bool relative = false;
        if (!ReadTime(row[1], &at, &relative) || relative) return;  // relative rows lie on a grid of the period
        const TrueFrame* first = nullptr;
        for (std::size_t c = 2; c < row.size() && !first; ++c) {
            const std::string& cell = row[c];
            if (const std::size_t eq = cell.find('='); eq != std::string::npos) {
                if (cell.compare(0, eq, "S100") == 0) first = BySerial(static_cast<std::uint32_t>(std::stod(cell.substr(eq + 1))));
            } else if (const std::size_t colon = cell.find(':'); colon != std::string::npos) {
                first = BySerial(SerialOf(cell.substr(colon + 1)));
            }
        }
        if (!first) {
            Fail(path + ": a row of no frame: " + row[1]);
        } else if (at > first->utc || first->utc - at > tolerance_) {
            Fail(plat::Format("%s: the row of frame %u at %" PRId64 " us, its first frame recorded at %" PRId64,
                              path.c_str(), first->serial, at, first->utc));
        }
    }

    // A gridded file (cells of kGridStep from each row's time): its time
    // column starts at a frame's time; each value comes in at the cell of its
    // frame and is never one of a later frame.
    void Grid(const std::string& path, const std::map<std::string, std::vector<double>>& columns) {
        const auto time = columns.find("Time");
        if (time == columns.end() || time->second.empty()) return Fail(path + ": no time column");
        const std::vector<double>& t = time->second;
        const std::int64_t step = kGridStep * 1000000;
        const std::int64_t start = std::llround(t[0] * 1e6);
        if (std::none_of(card_.frames.begin(), card_.frames.end(),
                         [&](const TrueFrame& f) { return std::llabs(f.utc - start) <= 1; }))
            Fail(plat::Format("%s: the grid starts at %" PRId64 " us, no frame's time", path.c_str(), start));
        for (const auto& [name, values] : columns) {
            if (name == "Time") continue;
            if (values.size() != t.size())
                Fail(plat::Format("%s: %s has %zu rows, the time column %zu", path.c_str(), name.c_str(), values.size(), t.size()));
            std::set<std::uint32_t> seen;
            for (std::size_t i = 0; i < values.size() && i < t.size(); ++i) {
                const auto serial = static_cast<std::uint32_t>(values[i]);
                if (serial == 0 || !seen.insert(serial).second) continue;
                const TrueFrame* f = BySerial(serial);
                const std::int64_t cell = std::llround(t[i] * 1e6);
                if (!f) {
                    Fail(path + ": " + name + " holds no frame's number");
                } else if (f->utc > cell + step + 1 || (seen.size() > 1 && f->utc < cell - 1)) {
                    Fail(plat::Format("%s: %s takes frame %u (%" PRId64 " us) in the cell at %" PRId64 " us", path.c_str(),
                                      name.c_str(), serial, f->utc, cell));
                }
            }
        }
    }

    // The frames of every file of the run against the card's: each once, at
    // its own time, of its own kind; an error frame may be missing only as
    // many times as the lines name error frames left out.
    void Frames() {
        for (const auto& [path, row] : pending_) Fail(path + ": a file of relative times with no data frame");
        std::map<std::string, std::vector<std::int64_t>> truth;
        std::map<std::string, char> kinds;
        for (const TrueFrame& f : card_.frames) {
            truth[Key(f.kind, f.id, f.data)].push_back(f.utc);
            kinds[Key(f.kind, f.id, f.data)] = f.kind;
        }
        std::map<char, std::int64_t> missing;
        for (auto& [key, times] : truth) {
            std::vector<Got>& got = got_[key];
            std::sort(times.begin(), times.end());
            std::sort(got.begin(), got.end(), [](const Got& a, const Got& b) { return a.at < b.at; });
            missing[kinds[key]] += static_cast<std::int64_t>(times.size()) - static_cast<std::int64_t>(got.size());
            if (times.size() != got.size()) continue;
            for (std::size_t i = 0; i < times.size(); ++i)
                if (std::llabs(got[i].at - times[i]) > tolerance_)
                    Fail(plat::Format("%s: %s at %" PRId64 " us, recorded at %" PRId64, got[i].path.c_str(), key.c_str(),
                                      got[i].at, times[i]));
        }
        for (const auto& [key, got] : got_)
            if (!truth.count(key) && !got.empty()) Fail(got.front().path + ": made up: " + key);
        const auto named = NamedDrops(run_.issues);
        const auto errors = named.find(kErrorFramesNamed);
        const std::int64_t namedErrors = errors == named.end() ? 0 : static_cast<std::int64_t>(errors->second);
        // Frames the reader lost to what it took for damage are those its
        // lines count (a count it does not know counts none).
        const std::int64_t lost = static_cast<std::int64_t>(DamageLost(run_.issues));
        if (missing['E'] + missing['D'] + missing['R'] != namedErrors + lost)
            Fail(plat::Format("%" PRId64 " error frames, %" PRId64 " data frames and %" PRId64
                              " remote requests missing (or twice); %" PRId64 " error frames named, %" PRId64
                              " frames lost to damage",
                              missing['E'], missing['D'], missing['R'], namedErrors, lost));
    }

    // The frames lost that the damage lines count.
    static std::uint64_t DamageLost(const std::vector<std::wstring>& issues) {
        static const std::string kLost = "丢失帧数: ";
        std::uint64_t sum = 0;
        for (const std::wstring& issue : issues) {
            const std::string line = plat::WideToUtf8(issue);
            const std::size_t from = line.find(kLost);
            if (from != std::string::npos && std::isdigit(static_cast<unsigned char>(line[from + kLost.size()])))
                sum += std::stoull(line.substr(from + kLost.size()));
        }
        return sum;
    }

    // Every data frame of a message of the DBC a sample once; error frames named.
    void Samples() {
        if (run_.format->type != kExportMat && run_.format->type != kExportCsvDbc &&
            run_.format->type != kExportCsvMulti && run_.format->type != kExportCsvSingle)
            return;
        std::int64_t errors = 0, unsampled = 0;
        std::string first;
        for (const TrueFrame& f : card_.frames) {
            errors += f.kind == 'E';
            if (run_.format->type != kExportMat || run_.format->grid || f.kind != 'D') continue;
            const auto it = sampled_.find(f.serial);
            if (it != sampled_.end() && it->second > 1) Fail(plat::Format("frame %u in %d samples", f.serial, it->second));
            if (it != sampled_.end()) continue;
            if (unsampled++ == 0) first = plat::Format(", the first frame %u (%" PRId64 " us)", f.serial, f.utc);
        }
        // Only those lost to what the reader took for damage, as its lines count them.
        const bool samples = run_.format->type == kExportMat && !run_.format->grid;
        if (samples && unsampled != static_cast<std::int64_t>(DamageLost(run_.issues)))
            Fail(plat::Format("%" PRId64 " frames in no sample%s; %" PRIu64 " lost to damage", unsampled, first.c_str(),
                              DamageLost(run_.issues)));
        const auto named = NamedDrops(run_.issues);
        const auto it = named.find(kErrorFramesNamed);
        if ((it == named.end() ? 0 : static_cast<std::int64_t>(it->second)) != errors)
            Fail(plat::Format("%" PRId64 " error frames, %" PRIu64 " named", errors, it == named.end() ? 0 : it->second));
    }

    // Data frames by their data (their numbers), the others by their kind and identifier.
    static std::string Key(char kind, std::uint32_t id, const std::string& data) {
        if (kind == 'D') return "data " + data;
        if (kind == 'R') return plat::Format("remote request %x", id);
        return "error frame";
    }

    static constexpr std::int64_t kNone = INT64_MIN;
    struct Got {
        std::int64_t at;
        std::string path;
    };
    const Card& card_;
    const Run& run_;
    const std::int64_t tolerance_;
    std::map<std::uint32_t, std::size_t> bySerial_;
    std::map<std::string, std::vector<Got>> got_;
    std::vector<std::pair<std::string, std::vector<std::string>>> pending_;
    std::map<std::uint32_t, int> sampled_;
    std::vector<std::string> failures_;
};

// Which runs a test makes of its cards.
struct Choice {
    std::vector<const ExportFormat*> formats;
    std::vector<std::int32_t> splits = {0, 1, 2};
    std::vector<std::uint8_t> relative = {0, 1};
};

Choice EveryFormat() {
    Choice c;
    for (const ExportFormat& f : kEveryFormat) c.formats.push_back(&f);
    return c;
}

// Converts each card as the choice says, reads every output in one run of
// the outside reader and checks each run: its failures, a line each.
std::string ConvertAndCheck(const std::vector<std::unique_ptr<Card>>& cards, const Choice& choice) {
    ProgramFolder program;  // the project formats' templates
    std::vector<std::pair<const Card*, Run>> runs;
    std::vector<testkit::ConversionOutput> all;
    for (const std::unique_ptr<Card>& card : cards) {
        SIGCODEC_Handle codec = LoadedCodec(card->folder.dir, SerialDbc().c_str());
        for (const ExportFormat* format : choice.formats)
            for (const std::int32_t split : choice.splits)
                for (const std::uint8_t relative : choice.relative) {
                    Run run;
                    run.format = format;
                    run.relative = relative != 0;
                    run.what = plat::Format("%s, split %d, %s times", format->name, split, relative ? "relative" : "absolute");
                    const std::string dst = card->folder.dir.file(plat::Format("out-%s-%d-%d", format->name, split, relative));
                    FrameXportParams p = Params(card->folder.src, dst, format->type);
                    p.relativeTime = relative;
                    p.splitMode = split;
                    p.splitValue = split == 0 ? 700 : split == 1 ? 90000 : 0;
                    p.nameMode = 1;
                    p.matStep = format->grid ? kGridStep : 0;
                    p.dbcPath = plat::Utf8ToWide(card->folder.dir.file("net.dbc"));
                    p.dbcHandle = codec;
                    p.timedPeriod = 10;
                    for (std::uint32_t m = 0; m < 8; ++m) {
                        p.selectedSignals[plat::Format("M%X", 0x100 + m)] = {plat::Format("S%X", 0x100 + m)};
                        p.timedIds[0].push_back(0x100 + m);
                        p.exportIds[0].push_back(0x100 + m);
                    }
                    framexport::CFrameXportMgr manager;
                    if (!manager.Init(&p)) {
                        ADD_FAILURE() << run.what << ": Init failed";
                        continue;
                    }
                    run.code = manager.Start();
                    manager.GetIssues(&run.issues);
                    run.files = FrameOutputs(*format, run.relative, dst);
                    all.insert(all.end(), run.files.begin(), run.files.end());
                    runs.push_back({card.get(), std::move(run)});
                }
        SIGCODEC_Release(codec);
    }
    const std::vector<testkit::ConversionOutputRead> read = testkit::ReadConversionOutputs(all);
    std::string failures;
    std::size_t next = 0;
    for (const auto& [card, run] : runs) {
        const std::vector<testkit::ConversionOutputRead> own(read.begin() + static_cast<std::ptrdiff_t>(next),
                                                             read.begin() + static_cast<std::ptrdiff_t>(next + run.files.size()));
        next += run.files.size();
        const std::vector<std::string> lines = RunCheck(*card, run).Check(own);
        if (lines.empty()) continue;
        failures += run.what + ", card:\n" + card->told;
        for (const std::string& line : lines) failures += "  " + line + "\n";
        if (!run.issues.empty()) failures += "  said:\n" + Joined(run.issues);
    }
    return failures;
}

// 2023-01-02 03:04:05 UTC and a few milliseconds, microseconds after it.
constexpr std::int64_t kStart = static_cast<std::int64_t>(kT0) + 137451;
constexpr std::int64_t kMinute = 60000000;

TEST(FrameTime, EveryFileOfAFolderAtItsOwnTime) {
    // Version-2 files after the first of a folder, each with a header at its
    // own millisecond, and one time column for files of both versions.
    struct Case {
        const char* what;
        std::vector<bool> versions;  // v3 per file, 26 minutes apart
    };
    const Case cases[] = {{"two version-2 recordings", {false, false}},
                          {"versions 3, 2, 3, 2", {true, false, true, false}}};
    std::vector<std::unique_ptr<Card>> cards;
    for (const Case& c : cases) {
        cards.push_back(std::make_unique<Card>());
        for (std::size_t i = 0; i < c.versions.size(); ++i)
            cards.back()->Add(plat::Format("%02zu.CRF", i), {c.versions[i], {{kStart + static_cast<std::int64_t>(i) * 26 * kMinute + static_cast<std::int64_t>(i) * 3217}}});
    }
    Choice choice = EveryFormat();
    choice.splits = {0, 2};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
}

TEST(FrameTime, ARecordingJoinedToAnotherKeepsEveryFrame) {
    // A copy joined a second recording to the first, an hour earlier or
    // later, or days later (a version-2 word on the first one's clock past
    // half its range): every frame of both comes out at its own time; the
    // earlier one, as an earlier file does, begins new outputs.
    std::vector<std::unique_ptr<Card>> cards;
    std::size_t index = 0;  // the cards split across entries alike (LS_JOINED_PARTS, LS_JOINED_PART)
    for (const bool v3 : {false, true})
        for (const std::int64_t second : {-60 * kMinute, 60 * kMinute, 3 * 24 * 60 * kMinute}) {
            if (!testkit::InEnvPart("LS_JOINED_PARTS", "LS_JOINED_PART", index++)) continue;
            cards.push_back(std::make_unique<Card>());
            cards.back()->Add("00.CRF", {v3, {{kStart, 900}, {kStart + second + 4321, 700}}});
        }
    Choice choice = EveryFormat();
    choice.splits = {1, 2};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
}

TEST(FrameTime, AVersion2ClockSetBackPastItsStartKeepsEachFrameAtItsTime) {
    // A time sync soon after power-up, a clock that ran ahead corrected: the
    // logger's clock set back past the file's start, by seconds or hours,
    // and past it again. The frames after a step lie before the start; each
    // comes out at the time its clock gave it, not 429,496.7296 s later.
    const std::vector<std::vector<rg::ClockSet>> steps = {
        {{300000, -2300000}},
        {{300000, -30300000}},
        {{300000, -8 * 60 * kMinute - 300000}},
        {{200000, -2200000}, {400000, -3000000}},
    };
    std::vector<std::unique_ptr<Card>> cards;
    for (const std::vector<rg::ClockSet>& sets : steps) {
        cards.push_back(std::make_unique<Card>());
        cards.back()->Add("00.CRF", {false, {{kStart, 500, sets}}});
    }
    Choice choice = EveryFormat();
    choice.splits = {0, 2};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
}

constexpr std::int64_t kDay = 24 * 60 * kMinute;

// The bus falls quiet for each of `days` in turn, a tenth of a second of
// frames between (bus time: each pause moves the frames after it).
std::vector<rg::ClockSet> Pauses(const std::vector<std::int64_t>& days) {
    std::vector<rg::ClockSet> pauses;
    std::int64_t at = 0;
    for (const std::int64_t pause : days) {
        at += 100000;
        pauses.push_back({static_cast<std::uint64_t>(at), pause});
        at += pause;
    }
    return pauses;
}

TEST(FrameTime, AVersion2PauseOfDaysKeepsEachFrameAtItsTime) {
    // Sparse events recorded into one file, or a clock set on by days: a
    // time word more than a day on from the frame before it is a pause,
    // wherever the recording has come to: one that runs on past the word's
    // range (4.97 days) and pauses again keeps every frame at its time too.
    // A clock set back past the start by seconds or hours is still read as
    // that (the test above).
    struct Case {
        std::vector<rg::ClockSet> pauses, sets;
    };
    const Case cases[] = {
        {{{300000, kDay}}, {}},
        {{{300000, 5 * kDay / 2}}, {}},
        {{{300000, 3 * kDay}}, {}},
        {{{2000000, 39 * kDay / 10}}, {}},
        {{}, {{300000, 3 * kDay}}},
        {Pauses({3 * kDay, 3 * kDay}), {}},
        {Pauses({2 * kDay, 2 * kDay, 2 * kDay}), {}},
        {Pauses({kDay, 39 * kDay / 10, 5 * kDay / 2, 3 * kDay / 2, 3 * kDay / 2}), {}},
    };
    std::vector<std::unique_ptr<Card>> cards;
    std::size_t index = 0;  // the cards split across entries alike (LS_PAUSE_PARTS, LS_PAUSE_PART)
    for (const Case& c : cases) {
        if (!testkit::InEnvPart("LS_PAUSE_PARTS", "LS_PAUSE_PART", index++)) continue;
        cards.push_back(std::make_unique<Card>());
        BusRecording r{kStart, 500, c.sets};
        r.pauses = c.pauses;
        cards.back()->Add("00.CRF", {false, {r}});
    }
    // (One output a source: the timed formats' rows and the grid span the days.)
    Choice choice = EveryFormat();
    choice.splits = {2};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
}

TEST(FrameTime, AVersion2TimeWordThatReadsTwoWaysIsSaid) {
    // A time word reads a step on and a step back a whole range (4.97 days)
    // apart. A pause of 4.9 days is the same word as a clock set back past
    // the start by 1.7 hours (the files are the same bytes): it is read as
    // the latter, as every clock set back by hours is, as are pauses of
    // 3.98 and 4.5 days, and the doubt is said, as for a pause of 3 days,
    // read as the pause, which could as well be a clock set back 1.97 days:
    // in the run's result, not only in a line of the log. A pause of an
    // hour is sure.
    const std::int64_t range = std::int64_t{1} << 32;  // ticks of 100 us
    struct Case {
        std::vector<rg::ClockSet> pauses, sets;
        bool doubt;
        bool back;  // read as a step back
    };
    const std::int64_t pause49 = 49 * kDay / 10;
    const Case cases[] = {
        {{{300000, pause49}}, {}, true, true},
        {{}, {{300000, pause49 - range * 100}}, true, true},
        {{{300000, 3 * kDay}}, {}, true, false},
        {{{300000, 398 * kDay / 100}}, {}, true, true},
        {{{300000, 45 * kDay / 10}}, {}, true, true},
        {{{300000, 60 * kMinute}}, {}, false, false},
    };
    std::vector<std::string> bytes;
    for (const Case& c : cases) {
        Card card;
        BusRecording r{kStart, 300, c.sets};
        r.pauses = c.pauses;
        card.Add("00.CRF", {false, {r}});
        bytes.push_back(testkit::ReadFile(card.folder.src + "/00.CRF"));
        FrameXportParams p = Params(card.folder.src, card.folder.dir.file("out"), kExportCsv);
        framexport::CFrameXportMgr manager;
        ASSERT_TRUE(manager.Init(&p));
        EXPECT_EQ(manager.Start(), c.doubt ? kXportTimesInDoubt : kXportOk);
        std::vector<std::wstring> issues;
        manager.GetIssues(&issues);
        // The first frame after the pause, and its step from the frame before.
        std::size_t k = 1;
        while (k < card.frames.size() && std::llabs(card.frames[k].utc - card.frames[k - 1].utc) < 30 * kMinute) ++k;
        ASSERT_LT(k, card.frames.size());
        const std::int64_t step = (card.frames[k].utc - card.frames[k - 1].utc) / 100;
        const std::int64_t read = c.back && step > 0 ? step - range : step;
        const std::int64_t other = read < 0 ? read + range : read - range;
        const std::wstring said = framexport::TimeInDoubtMessage(plat::Utf8ToWide(card.folder.src + "/00.CRF"), 1, k + 1, read, other);
        EXPECT_EQ(std::count(issues.begin(), issues.end(), said), c.doubt ? 1 : 0) << Joined(issues);
        EXPECT_EQ(std::count_if(issues.begin(), issues.end(), [](const std::wstring& i) { return i.find(L"+") != std::wstring::npos; }),
                  c.doubt ? 1 : 0) << Joined(issues);
    }
    EXPECT_EQ(bytes[0], bytes[1]) << "a pause of 4.9 days and a clock set back past the start by 1.7 hours";
}

TEST(FrameKind, ErrorFramesAreKeptOrNamed) {
    // Error frames of every error the controller names, and those whose
    // bytes name none (00, E1 00): each stays an error frame, or is named
    // among the frames the format cannot hold, never a frame of identifier 0.
    std::vector<std::unique_ptr<Card>> cards;
    cards.push_back(std::make_unique<Card>());
    Card& card = *cards.back();
    card.Add("00.CRF", {true, {{kStart, 400}}});
    card.Add("01.CRF", {false, {{kStart + kMinute, 400}}});
    // A data frame, then the error frames of no error named.
    const std::int64_t first = kStart + 2 * kMinute;
    const std::uint32_t serial = card.serial++;
    const std::vector<std::uint8_t> data = {1, 2, 3, 4, static_cast<std::uint8_t>(serial), static_cast<std::uint8_t>(serial >> 8), 0, 0};
    std::vector<rg::V3Frame> odd = {V3(static_cast<std::uint64_t>(first) - kT0, 0x100, 0, 0, data)};
    card.frames.push_back({first, 'D', 0x100, Hex(data.data(), data.size()), serial});
    for (const std::array<std::uint8_t, 2> bytes : {std::array<std::uint8_t, 2>{0x00, 0x04}, {0xE1, 0x00}, {0x00, 0x00}}) {
        const std::int64_t at = first + static_cast<std::int64_t>(odd.size()) * 1000;
        odd.push_back(V3(static_cast<std::uint64_t>(at) - kT0, 0, 0x80, 0, {bytes[0], bytes[1]}));
        card.frames.push_back({at, 'E', 0, "", 0});
    }
    WriteV3(card.folder.src + "/02.CRF", odd, false, static_cast<std::uint32_t>(odd.front().time / 1000000));
    Choice choice = EveryFormat();
    choice.splits = {2};
    choice.relative = {0};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
}

// The files below `dir` whose names end with `extension`.
std::vector<std::string> FilesEndingWith(const std::string& dir, const std::string& extension) {
    std::vector<std::string> found;
    for (const std::string& name : ListFiles(dir))
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            found.push_back(dir + "/" + name);
    return found;
}

TEST(FrameTime, AVersion2FileWhoseStartIsLostCountsFromItsEarliestFrameInEveryFormat) {
    // A card's first sector is the one most often lost, and a logger's ring
    // wraps: the frames read first after the loss are the ring's newest,
    // its oldest come behind them. With the start lost every frame counts
    // from the earliest one read, on 1970-01-01 00:00 UTC: every row holds
    // its time, every header a date there (never none, never 1899), in
    // every format, split and time stamp choice.
    const std::pair<CardFile::StartLost, std::uint32_t> losses[] = {
        {CardFile::StartLost::FirstSector, 150},
        {CardFile::StartLost::StartField, 150},
        {CardFile::StartLost::FirstSector, 0},
    };
    std::vector<std::unique_ptr<Card>> cards;
    for (const auto& [lost, wrapAt] : losses) {
        cards.push_back(std::make_unique<Card>());
        CardFile source{false, {{kStart + 3 * kMinute + 4321, 500}}};
        source.startLost = lost;
        source.wrapAt = wrapAt;
        cards.back()->Add("00000001.CRF", source);
    }
    Choice choice = EveryFormat();
    choice.splits = {0, 2};
    const std::string failures = ConvertAndCheck(cards, choice);
    EXPECT_TRUE(failures.empty()) << failures;
    // The headers that carry a date carry that one.
    for (const std::unique_ptr<Card>& card : cards) {
        for (const std::string& path : FilesEndingWith(card->folder.dir.path(), ".asc")) {
            const std::string text = testkit::ReadFile(path);
            EXPECT_EQ(text.rfind("date Thu Jan 01 00:00:00 1970\r\n", 0), 0u) << path << "\n" << text.substr(0, 200);
        }
        for (const std::string& path : FilesEndingWith(card->folder.dir.path(), ".trc")) {
            const std::string text = testkit::ReadFile(path);
            EXPECT_NE(text.find(";$STARTTIME=25569.0000000000\r\n"), std::string::npos) << path << "\n" << text.substr(0, 300);
            EXPECT_NE(text.find(";   Start time: 1970/01/01 00:00:00.000.0\r\n"), std::string::npos) << path;
        }
    }
}

// One card in CI, each through every format, split and time mode (90 runs);
// a search by hand draws more cards (LS_FRAME_TIME_ROUNDS=n in the
// environment), from the round LS_FRAME_TIME_FROM on (a failure names its round).
int FrameTimeRounds() { return testkit::EnvCount("LS_FRAME_TIME_ROUNDS", 1); }
int FrameTimeFirstRound() { return testkit::EnvCount("LS_FRAME_TIME_FROM", 0, 0); }

TEST(FrameTimeProperty, EveryFormatEverySplitBothTimeStamps) {
    // Cards of two to four files of either version in any order (an earlier
    // file now and then), headers at any millisecond, clocks set back or on
    // while recording (also back past its start, by seconds or hours), and now and then
    // a second recording joined to the first, earlier or later.
    std::vector<std::unique_ptr<Card>> cards;
    for (int round = FrameTimeFirstRound(); round < FrameTimeFirstRound() + FrameTimeRounds(); ++round) {
        // Each round's draws from a seed of their own (not the last round's shifted by one).
        testkit::Mutator rng(testkit::Mutator(0xF2A3E71Dull + static_cast<std::uint64_t>(round)).Next());
        cards.push_back(std::make_unique<Card>());
        Card& card = *cards.back();
        card.seed = static_cast<std::uint32_t>(round * 100 + 1);
        card.told = "round " + std::to_string(round) + "\n";
        const std::size_t files = 2 + rng.Below(3);
        std::int64_t start = kStart;
        for (std::size_t i = 0; i < files; ++i) {
            CardFile source;
            source.v3 = rng.Below(2) == 1;
            // Each recording some minutes after the one before, or some before it.
            start += (rng.Below(5) == 0 ? -1 : 1) * static_cast<std::int64_t>(1 + rng.Below(20)) * kMinute +
                     static_cast<std::int64_t>(rng.Below(1000000));
            BusRecording r{start, 300 + rng.Below(900)};
            if (rng.Below(2) == 0) {
                rg::ClockSet set;
                set.atUs = 1000 * (100 + rng.Below(2000));
                // Back: within what the recording ran, or past its start by seconds or hours.
                const std::int64_t back = static_cast<std::int64_t>(set.atUs) - 1000;
                const std::int64_t past = rng.Below(3) == 0 ? 8 * 60 * kMinute : 5000000;
                set.byUs = rng.Below(2) == 0 ? static_cast<std::int64_t>(rng.Below(5)) * kMinute + 12345
                                             : -(rng.Below(2) == 0 ? back + past : back / 2);
                r.sets.push_back(set);
            }
            source.recordings.push_back(r);
            if (rng.Below(4) == 0) {
                const std::int64_t second = (rng.Below(2) == 0 ? -1 : 1) * static_cast<std::int64_t>(10 + rng.Below(50)) * kMinute;
                source.recordings.push_back({start + second + static_cast<std::int64_t>(rng.Below(1000000)), 200 + rng.Below(400)});
            }
            card.Add(plat::Format("%02zu.CRF", i), source);
        }
    }
    const std::string failures = ConvertAndCheck(cards, EveryFormat());
    EXPECT_TRUE(failures.empty()) << failures;
}

}  // namespace

}  // namespace fxtest
