#pragma once
// Recordings of a bus as loggers write them, damaged as cards damage them,
// and what a reader gives of them held against what the logger wrote.
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/Mutation.h"
#include "testkit/TestUtil.h"
#include "testkit/readfault/ReadFault.h"
#include "testkit/recgen/RecordFileGen.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace rectest {
namespace gen = testkit::recgen;

constexpr std::uint64_t kHeaderTime = 1672657445000;      // 2023-01-02 11:04:05, the logger's clock, ms
constexpr std::uint64_t kFirstMicros = 1672628645000000;  // the same moment in UTC, us
constexpr std::uint64_t kY2000 = 946684800ull * 1000000;  // where a clock that lost its battery restarts, us

// A record as a frame: its bytes up to its last data byte (those after it carry nothing).
inline std::string AsFrame(const std::string& record) {
    const bool v3 = record.size() == 80;
    const std::size_t length = static_cast<std::uint8_t>(record[v3 ? 15 : 11]);
    return record.substr(0, (v3 ? 16 : 12) + std::min<std::size_t>(length, v3 ? 64 : 8));
}

inline std::string LostText(const DTU_DamagedBlock& d) {
    if (d.framesLost == DTU_FRAMES_UNKNOWN) return "unknown";
    return (d.flags & DTU_LOST_AT_LEAST ? "at least " : "") + std::to_string(d.framesLost);
}

// What the reader gave of a file: its records and the damage it named.
struct Account {
    bool header = false;
    std::uint8_t dataType = 0;
    std::vector<std::string> records;
    std::vector<DTU_DamagedBlock> damage;
    std::string Damage() const {
        std::string text;
        for (const DTU_DamagedBlock& d : damage)
            text += "block " + std::to_string(d.block) + " kind " + std::to_string(d.kind) + " at " +
                    std::to_string(d.offset) + " +" + std::to_string(d.length) + " lost " + LostText(d) + "\n";
        return text;
    }
};

inline Account ReadAccountAt(const std::string& path);

// What a reader gives of the file `bytes` named `name`, the card refusing
// to read from `refusedFrom` on (never when 0; `whole`: a read that spans the
// byte fails whole).
inline Account ReadAccount(const std::string& bytes, const std::string& name = "00000001.CRF", std::size_t refusedFrom = 0,
                           bool whole = false) {
    testkit::TempDir dir;
    const std::string path = dir.file(name);
    EXPECT_TRUE(testkit::WriteFile(path, bytes));
    std::optional<testkit::RefusedReads> refused;
    if (refusedFrom != 0) refused.emplace(path, refusedFrom, whole);
    return ReadAccountAt(path);
}

// What a reader gives of the file at `path`, read where it lies.
inline Account ReadAccountAt(const std::string& path) {
    Handle handle(DTU_KIND_RECORD_READER);
    Account account;
    if (!OpenFile(handle, path)) return account;
    account.dataType = DTU_GetDataType(handle);
    DTU_Ver2Header v2{};
    DTU_Ver3Header v3{};
    account.header = account.dataType == 1 ? DTU_GetVer3HeaderInfo(handle, &v3) : DTU_GetVer2HeaderInfo(handle, &v2);
    if (account.header) {
        const std::size_t size = account.dataType == 1 ? 80 : 20;
        const std::string data = ReadAll(handle, 7 * 4096).data;
        EXPECT_EQ(data.size() % size, 0u);
        for (std::size_t at = 0; at + size <= data.size(); at += size) account.records.push_back(data.substr(at, size));
    }
    account.damage = DamageOf(handle);
    return account;
}

// Byte ranges [from, to) of a file.
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// A recording as the logger wrote it: its records in order, per record the
// bytes whose damage may lose it (its own, or the stored bytes of the
// compressed block that holds it), and the file offsets of its blocks (then
// the end).
struct Recording {
    bool v3 = false;
    std::string bytes;
    std::vector<std::string> records;
    Ranges units;
    std::vector<std::size_t> at;
    std::size_t perBlock = 0;  // records of every block but the last
    // Where each record is among them by its frame (a bus whose payloads
    // never change, its clock set back, records the same bytes again); made
    // at the first look.
    mutable std::shared_ptr<const std::unordered_map<std::string, std::vector<std::size_t>>> places;
};

inline Recording Laid(const gen::V2File& file) {
    Recording r;
    r.bytes = gen::BuildV2(file);
    r.at = gen::BlockOffsetsV2(file);
    r.perBlock = file.blocks.empty() ? 0 : file.blocks.front().frames.size();
    for (std::size_t k = 0; k < file.blocks.size(); ++k) {
        const gen::V2Block& block = file.blocks[k];
        const std::size_t n = block.frames.size();
        for (std::size_t j = 0; j < n; ++j) {
            r.records.push_back(gen::EncodeV2(block.frames[j]));
            const std::size_t slot = (block.wrapAt + j) % n;
            r.units.emplace_back(r.at[k] + 8 + 20 * slot, r.at[k] + 28 + 20 * slot);
        }
    }
    return r;
}

inline Recording Laid(const gen::V3File& file) {
    Recording r;
    r.v3 = true;
    r.bytes = gen::BuildV3(file);
    r.at = gen::BlockOffsetsV3(file);
    r.perBlock = file.blocks.empty() ? 0 : file.blocks.front().frames.size();
    for (std::size_t k = 0; k < file.blocks.size(); ++k) {
        const gen::V3Block& block = file.blocks[k];
        for (std::size_t j = 0; j < block.frames.size(); ++j) {
            r.records.push_back(gen::EncodeV3(block.frames[j]));
            if (block.compressed) r.units.emplace_back(r.at[k] + 12, r.at[k + 1]);
            else r.units.emplace_back(r.at[k] + 12 + 80 * j, r.at[k] + 92 + 80 * j);
        }
    }
    return r;
}

// A version-3 recording of plain blocks kept as a gzip file.
inline Recording Kept(const std::string& path) {
    Recording r;
    r.v3 = true;
    gzFile file = gzopen(path.c_str(), "rb");
    char chunk[65536];
    for (int n; file && (n = gzread(file, chunk, sizeof chunk)) > 0;) r.bytes.append(chunk, static_cast<std::size_t>(n));
    if (file) gzclose(file);
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(r.bytes[at + static_cast<std::size_t>(b)]);
        return v;
    };
    for (std::size_t at = 64; at + 12 <= r.bytes.size(); at += 12 + le32(at + 8)) {
        r.at.push_back(at);
        const std::size_t count = le32(at + 8) / 80;
        for (std::size_t k = 0; k < count && at + 12 + 80 * (k + 1) <= r.bytes.size(); ++k) {
            r.records.push_back(r.bytes.substr(at + 12 + 80 * k, 80));
            r.units.emplace_back(at + 12 + 80 * k, at + 92 + 80 * k);
        }
    }
    r.at.push_back(r.bytes.size());
    return r;
}

// How a bus is recorded: version 2, or version 3 plain, compressed or both
// (every other block compressed).
enum Packing { kV2 = 0, kV3Plain = 1, kV3Compressed = 2, kV3Mixed = 3 };

inline const char* PackingName(int packing) {
    static const char* const kNames[] = {"version 2", "version 3 plain", "version 3 compressed", "version 3 mixed"};
    return kNames[packing];
}

// Every other version-2 ring written from another slot than its first.
inline void WrapEveryOther(gen::V2File& file) {
    for (std::size_t b = 1; b < file.blocks.size(); b += 2)
        if (file.blocks[b].frames.size() == file.blocks[0].frames.size())
            file.blocks[b].wrapAt = static_cast<std::uint32_t>(b * 7 % file.blocks[b].frames.size());
}

// A bus's frames (`utc`, the times the logger's clock gave them) as a
// logger records them, in blocks of the given counts of records, a
// version-2 header starting at `headerMs` and its rings wrapped by `wrap`.
inline Recording BusRecording(const std::vector<gen::BusFrame>& bus, const std::vector<std::uint64_t>& utc, int packing,
                              std::uint64_t headerMs, std::size_t v2PerBlock = 100, std::size_t v3PerBlock = 200,
                              const std::function<void(gen::V2File&)>& wrap = WrapEveryOther) {
    if (packing != kV2) {
        gen::V3File file = gen::LoggerV3File(gen::BusV3Frames(bus, utc), v3PerBlock, packing == kV3Compressed);
        if (packing == kV3Mixed)
            for (std::size_t k = 1; k < file.blocks.size(); k += 2) file.blocks[k].compressed = true;
        return Laid(file);
    }
    gen::V2File file = gen::LoggerV2File(gen::BusV2Frames(bus, utc, headerMs), v2PerBlock, headerMs);
    wrap(file);
    return Laid(file);
}

// A heartbeat as a logger records it: one frame every `stepUs`, a counter
// in its first data byte, its timer late by up to `jitterUs`, version 2 or
// 3 (`packing`) in blocks of `perBlock` records, rings never wrapped.
inline Recording Heartbeat(int packing, std::size_t count, std::uint64_t stepUs, std::uint32_t jitterUs, std::size_t perBlock) {
    testkit::Mutator rng(count + stepUs);
    std::vector<gen::BusFrame> bus(count);
    for (std::size_t k = 0; k < count; ++k) {
        bus[k].at = k * stepUs + (jitterUs ? rng.Below(jitterUs + 1) : 0);
        bus[k].id = 0x18F;
        bus[k].data = {static_cast<std::uint8_t>(0xA0 | (k & 0x0F)), 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
    }
    return BusRecording(bus, gen::ClockTimes(bus, kFirstMicros), packing, kHeaderTime + 613, perBlock, perBlock, [](gen::V2File&) {});
}

// Whether the ranges meet [from, to).
inline bool Meets(const Ranges& ranges, std::size_t from, std::size_t to) {
    for (const auto& [a, b] : ranges)
        if (a < to && from < b) return true;
    return false;
}

// The account held against the recording whose bytes `touched` (as the
// logger wrote them) were damaged: nothing made up or read twice; every
// record whose bytes lie a record's length or more from the damage read;
// each count true, a least count no more than was lost, or unknown; nothing
// named only with every record read in order (those the damage touched
// may be altered).
inline void ExpectKept(const Account& a, const Recording& r, const Ranges& touched) {
    ASSERT_TRUE(a.header) << a.Damage();
    if (!r.places) {
        auto places = std::make_shared<std::unordered_map<std::string, std::vector<std::size_t>>>();
        for (std::size_t i = 0; i < r.records.size(); ++i) (*places)[AsFrame(r.records[i])].push_back(i);
        r.places = places;
    }
    // (A bus repeats frames: a record read is the first of its like the
    // damage left whole, else any.)
    const std::size_t size = r.v3 ? 80 : 20;
    std::vector<bool> given(r.records.size(), false), whole(r.records.size());
    for (std::size_t i = 0; i < r.records.size(); ++i)
        whole[i] = !Meets(touched, r.units[i].first >= size ? r.units[i].first - size : 0, r.units[i].second + size);
    // A record of which the damage changed a few bytes in its place may
    // still look a frame: no reader can tell it. Read where the record
    // after the last one matched lay, and that one touched, it is that
    // record altered; anywhere else it is made up.
    std::size_t next = 0;
    for (std::size_t i = 0; i < a.records.size(); ++i) {
        const auto it = r.places->find(AsFrame(a.records[i]));
        if (it == r.places->end()) {
            ASSERT_TRUE(next < r.records.size() && !whole[next] && !given[next])
                << "record " << i << " read is made up\n" << a.Damage();
            given[next++] = true;
            continue;
        }
        auto free = std::find_if(it->second.begin(), it->second.end(), [&](std::size_t k) { return !given[k] && whole[k]; });
        if (free == it->second.end())
            free = std::find_if(it->second.begin(), it->second.end(), [&](std::size_t k) { return !given[k]; });
        ASSERT_NE(free, it->second.end()) << "record " << i << " read twice\n" << a.Damage();
        given[*free] = true;
        next = *free + 1;
    }
    for (std::size_t i = 0; i < r.records.size(); ++i)
        ASSERT_TRUE(given[i] || !whole[i]) << "record " << i << " at " << r.units[i].first
                                           << ", which the damage left whole, is missing\n" << a.Damage();
    std::uint64_t counted = 0;
    bool exact = true;
    for (const DTU_DamagedBlock& d : a.damage) {
        if (d.framesLost == DTU_FRAMES_UNKNOWN) exact = false;
        else counted += d.framesLost;
        if (d.framesLost != DTU_FRAMES_UNKNOWN && (d.flags & DTU_LOST_AT_LEAST)) exact = false;
    }
    const std::uint64_t lost = r.records.size() - a.records.size();
    if (exact) {
        EXPECT_EQ(counted, lost) << "the counts are not what was lost\n" << a.Damage();
    } else {
        EXPECT_LE(counted, lost) << "the counts claim more than was lost\n" << a.Damage();
    }
    if (a.damage.empty()) {
        // (A record of which a few bytes changed may still look a frame.)
        ASSERT_EQ(a.records.size(), r.records.size()) << "nothing named, yet not every record read";
        for (std::size_t i = 0; i < r.records.size(); ++i)
            ASSERT_TRUE(a.records[i] == r.records[i] || !whole[i]) << "nothing named, yet record " << i << " is not in its place";
    }
}

// The account held to what the plain reading of the undamaged file gives
// (`undamaged`: its records in order, each with whether the damage touched
// its bytes or its block's header): each record read is the next of those
// that is read, none made up, none whole missing; the damage named where a
// record is missing (`elsewhere`: those lost beyond the file's bytes), a
// line of `kind` among it (0: any), every count true, "at least" no more
// than the loss, or unknown.
inline void ExpectOnlyTouchedLost(const Account& a, const std::vector<std::pair<std::string, bool>>& undamaged,
                                  std::size_t elsewhere = 0, std::uint32_t kind = 0) {
    ASSERT_TRUE(a.header);
    std::size_t k = 0, missing = 0, whole = 0, firstWhole = 0;
    auto pass = [&] {
        if (!undamaged[k].second && whole++ == 0) firstWhole = k;
        ++missing;
        ++k;
    };
    for (const std::string& record : a.records) {
        while (k < undamaged.size() && undamaged[k].first != record) pass();
        ASSERT_LT(k, undamaged.size()) << "a record read is made up or out of its order, after " << a.records.size()
                                       << " read\n" << a.Damage();
        ++k;
    }
    while (k < undamaged.size()) pass();
    EXPECT_EQ(whole, 0u) << "records the damage left whole are missing, the first record " << firstWhole << " of "
                         << undamaged.size() << "; " << a.records.size() << " read\n" << a.Damage();
    missing += elsewhere;
    if (missing != 0 || kind != 0) {
        ASSERT_FALSE(a.damage.empty()) << "a damaged file read as a plain success";
    }
    if (kind != 0) {
        EXPECT_TRUE(std::any_of(a.damage.begin(), a.damage.end(), [&](const DTU_DamagedBlock& d) { return d.kind == kind; }))
            << a.Damage();
    }
    std::size_t exact = 0, least = 0;
    bool unknown = false;
    for (const DTU_DamagedBlock& d : a.damage) {
        if (d.framesLost == DTU_FRAMES_UNKNOWN) unknown = true;
        else (d.flags & DTU_LOST_AT_LEAST ? least : exact) += d.framesLost;
    }
    EXPECT_LE(exact + least, missing) << "the counts claim more than was lost\n" << a.Damage();
    if (!unknown && least == 0) {
        EXPECT_EQ(exact, missing) << "the counts are not what was lost\n" << a.Damage();
    }
    if (missing != 0) {
        EXPECT_TRUE(unknown || exact + least != 0) << "no frame named lost where " << missing << " were\n" << a.Damage();
    }
}

// The records of a recording in the order written, each with whether the
// bytes `touched` reach its bytes or its block's header.
inline std::vector<std::pair<std::string, bool>> Touched(const Recording& r, const Ranges& touched) {
    std::vector<std::pair<std::string, bool>> out;
    const std::size_t head = r.v3 ? 12 : 8;
    for (std::size_t i = 0; i < r.records.size(); ++i) {
        const std::size_t block = static_cast<std::size_t>(std::upper_bound(r.at.begin(), r.at.end(), r.units[i].first) - r.at.begin()) - 1;
        out.emplace_back(r.records[i], Meets(touched, r.units[i].first, r.units[i].second) || Meets(touched, r.at[block], r.at[block] + head));
    }
    return out;
}

// The records of the version-2 recording `second`, joined behind `first`,
// on the first one's clock: each time word moved on by the 100-us steps
// between the two headers' starts (seconds words and all), on 32 bits.
inline std::vector<std::string> OnFirstClock(const Recording& first, const Recording& second) {
    auto ms = [](const std::string& bytes) {  // its time and seconds word
        std::uint64_t v = 0;
        std::uint32_t seconds = 0;
        for (int b = 7; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(bytes[8 + static_cast<std::size_t>(b)]);
        for (int b = 3; b >= 0; --b) seconds = seconds << 8 | static_cast<std::uint8_t>(bytes[20 + static_cast<std::size_t>(b)]);
        return v + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(seconds)) * 1000);
    };
    std::vector<std::string> records = second.records;
    for (std::string& record : records) {
        std::uint32_t word = 0;
        for (int b = 3; b >= 0; --b) word = word << 8 | static_cast<std::uint8_t>(record[static_cast<std::size_t>(b)]);
        word += static_cast<std::uint32_t>((ms(second.bytes) - ms(first.bytes)) * 10);
        for (int b = 0; b < 4; ++b) record[static_cast<std::size_t>(b)] = static_cast<char>(word >> (8 * b));
    }
    return records;
}

// ---- damage as cards and copies do it, to the bytes of a file --------------------------------

inline std::string Zeroed(std::string bytes, std::size_t at, std::size_t count) {
    if (at < bytes.size())
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::min(count, bytes.size() - at), '\0');
    return bytes;
}

inline std::string Overwritten(std::string bytes, std::size_t at, std::size_t count, std::uint64_t seed) {
    testkit::Mutator rng(seed);
    for (std::size_t i = at; i < std::min(at + count, bytes.size()); ++i) bytes[i] = static_cast<char>(rng.Next());
    return bytes;
}

inline std::string PutLe32(std::string bytes, std::size_t at, std::uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[at + static_cast<std::size_t>(b)] = static_cast<char>(value >> (8 * b));
    return bytes;
}

// A record file that is whole no more from its start, so that every record
// of it is judged (a whole chain is read as written): version 2, its
// header's last block the one before its last, its length a record short
// of the blocks before the last (a header brought up to date there, its
// length as it stood a frame before: no state of the chain's; the header
// named stale over the last block; one block: its length a record short);
// version 3, other bytes over its first record (kUnchainedV3: named there,
// and lost).
inline constexpr std::pair<std::size_t, std::size_t> kUnchainedV3{64 + 12, 64 + 12 + 80};
inline std::string Unchained(std::string bytes) {
    auto le32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int b = 3; b >= 0; --b) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(b)]);
        return v;
    };
    const bool v3 = bytes[2] == 3;
    const std::size_t head = v3 ? 12 : 8;
    std::vector<std::size_t> at;
    for (std::size_t k = v3 ? 64 : 24; k + head <= bytes.size() && le32(k + head - 4) != 0 && k + head + le32(k + head - 4) <= bytes.size();
         k += head + le32(k + head - 4))
        at.push_back(k);
    if (v3) return Overwritten(std::move(bytes), kUnchainedV3.first, kUnchainedV3.second - kUnchainedV3.first, 5);
    if (at.size() == 1) return PutLe32(std::move(bytes), 4, le32(4) - 20);
    const std::size_t last = at.at(at.size() - 1), before = at.at(at.size() - 2);
    bytes = PutLe32(std::move(bytes), 4, le32(4) - le32(last + 4) - 20);
    return PutLe32(std::move(bytes), 16, static_cast<std::uint32_t>(before));
}

// The damage named but what Unchained broke.
inline std::vector<DTU_DamagedBlock> ButUnchained(const Account& a) {
    std::vector<DTU_DamagedBlock> named;
    for (const DTU_DamagedBlock& d : a.damage)
        if (d.kind != DTU_DAMAGE_STALE && d.kind != DTU_DAMAGE_MISSING && (a.dataType != 1 || d.offset != kUnchainedV3.first))
            named.push_back(d);
    return named;
}
// The bytes Unchained damaged, with `touched`.
inline Ranges UnchainedToo(const Recording& r, Ranges touched) {
    if (r.v3) touched.push_back(kUnchainedV3);
    return touched;
}

// The file's own bytes [from, from + count) again at `to`, over what was there.
inline std::string CopiedOver(std::string bytes, std::size_t from, std::size_t to, std::size_t count) {
    const std::string copy = bytes.substr(from, count);
    bytes.replace(to, std::min(count, bytes.size() - to), copy.substr(0, std::min(count, bytes.size() - to)));
    return bytes;
}

// Two runs of `count` bytes at `a` and `b` (a + count <= b) each in the other's place.
inline std::string Swapped(std::string bytes, std::size_t a, std::size_t b, std::size_t count) {
    const std::string first = bytes.substr(a, count), second = bytes.substr(b, count);
    bytes.replace(a, count, second);
    bytes.replace(b, count, first);
    return bytes;
}

// The header of the recording's file counting `extra` bytes more (and,
// version 2, one block more, the last one `lastShift` bytes further on).
inline std::string Counting(std::string bytes, const Recording& r, std::int64_t extra, std::int64_t lastShift,
                            int blocksMore) {
    if (r.v3) return PutLe32(std::move(bytes), 60, static_cast<std::uint32_t>(r.at.back() - 64 + extra));
    const std::size_t blocks = r.at.size() - 1 + static_cast<std::size_t>(blocksMore);
    bytes = PutLe32(std::move(bytes), 4, static_cast<std::uint32_t>(r.at.back() + extra - 24 - 8 * blocks));
    return PutLe32(std::move(bytes), 16, static_cast<std::uint32_t>(r.at[r.at.size() - 2] + lastShift));
}

// The recording's header as it was when its first `k` blocks were written
// (a header brought up to date last there): version 3 its length, count of
// records and last time too.
inline std::string HeaderAsOfBlock(std::string bytes, const Recording& r, std::size_t k) {
    std::size_t records = 0;
    while (records < r.units.size() && r.units[records].first < r.at[k]) ++records;
    if (!r.v3) {
        bytes = PutLe32(std::move(bytes), 4, static_cast<std::uint32_t>(r.at[k] - 24 - 8 * k));
        return PutLe32(std::move(bytes), 16, static_cast<std::uint32_t>(r.at[k - 1]));
    }
    std::uint64_t us = 0;
    for (int b = 7; b >= 0; --b) us = us << 8 | static_cast<std::uint8_t>(r.records[records - 1][static_cast<std::size_t>(b)]);
    bytes = PutLe32(std::move(bytes), 60, static_cast<std::uint32_t>(r.at[k] - 64));
    bytes = PutLe32(std::move(bytes), 56, static_cast<std::uint32_t>(records));
    return PutLe32(std::move(bytes), 44, static_cast<std::uint32_t>(us / 1000000));
}

// An undamaged recording of the shape a seed picks, of all a logger makes:
// quiet buses and busy ones, clocks set back and forward by seconds to days,
// rings and blocks of 1 to 2,000 records, an hour to two days; as a logger
// writes it (a version-3 header counts its records), zeros behind it or none.
struct WholeShape {
    std::string what;
    std::string bytes;
    Recording r;
};

inline WholeShape ShapeOfSeed(std::uint32_t seed) {
    testkit::Mutator rng(seed);
    static const std::size_t kPerBlock[] = {1, 5, 20, 100, 512, 2000};
    static const std::int64_t kSteps[] = {1, 30, 3600, 86400, 3 * 86400};
    const bool quiet = rng.Below(2) == 0;
    gen::BusSpec spec;
    spec.seed = seed;
    spec.counters = true;
    spec.values = rng.Below(2) == 1;
    spec.jitterUs = 20;
    std::uint64_t hours = 0;
    std::size_t frames = 0;
    if (quiet) {
        // (Two messages, each every 20 to 120 s: a frame every 10 to 60 s.)
        spec.messages = 2;
        spec.periodsMs = {static_cast<std::uint32_t>(20000 + 10000 * rng.Below(11))};
        hours = 1 + rng.Below(48);
        frames = static_cast<std::size_t>(hours * 3600000 / (spec.periodsMs[0] / 2));
    } else {
        spec.messages = 5 + rng.Below(30);
        spec.periodsMs = {1, 10, 20, 100};
        frames = 2000 + rng.Below(8000);
    }
    const std::vector<gen::BusFrame> bus = gen::RecordBus(spec, frames);
    // Up to two clock settings, back or forward by a second to days.
    std::vector<gen::ClockSet> sets;
    for (std::size_t n = rng.Below(3), k = 0; k < n; ++k) {
        const std::int64_t by = kSteps[rng.Below(std::size(kSteps))] * 1000000 * (rng.Below(2) == 0 ? -1 : 1);
        sets.push_back({bus[(k + 1) * bus.size() / (n + 1)].at, by});
    }
    const int packing = static_cast<int>(rng.Below(4));
    const std::size_t perBlock = kPerBlock[rng.Below(std::size(kPerBlock))];
    WholeShape s;
    s.r = BusRecording(bus, gen::ClockTimes(bus, kFirstMicros, sets), packing, kHeaderTime + rng.Below(1000), perBlock, perBlock);
    s.bytes = s.r.bytes;
    if (s.r.v3) {
        const auto items = static_cast<std::uint32_t>(s.r.records.size());
        for (int b = 0; b < 4; ++b) s.bytes[56 + static_cast<std::size_t>(b)] = static_cast<char>(items >> (8 * b));
    }
    const std::size_t zeros = rng.Below(2) == 0 ? 0 : 1 + rng.Below(3 * 4096);
    s.bytes.append(zeros, '\0');
    s.what = std::string(PackingName(packing)) + ", " + (quiet ? "quiet bus, " + std::to_string(hours) + " h" : "busy bus") + ", " +
             std::to_string(frames) + " frames, " + std::to_string(sets.size()) + " clock settings, blocks of " +
             std::to_string(perBlock) + ", " + std::to_string(zeros) + " zeros behind, seed " + std::to_string(seed);
    return s;
}

// The ways a file is damaged: a header field the format allows as unknown
// left 0; the header never brought up to date (a power loss); the header
// brought up to date last some blocks before the end, and the file cut
// behind that; a cut anywhere; one sector or one cluster of zeros anywhere;
// the last sector, part-filled, zeros.
enum Way { kFieldZero, kNeverUpdated, kStaleAndCut, kCut, kSector, kCluster, kTail, kWays };

struct DamagedShape {
    std::string what, bytes;
    Ranges touched;
    std::uint32_t kind = 0;  // a line of this kind is named (0: any)
    bool nothing = false;    // nothing may be named
};

// The shape damaged the way `way`, its places picked by `seed` (none where
// the file has no room for that damage).
inline std::optional<DamagedShape> DamagedOneWay(const WholeShape& s, std::uint32_t seed, Way way) {
    testkit::Mutator rng(seed * 7919u + static_cast<std::uint32_t>(way));
    const Recording& r = s.r;
    const bool v3 = r.v3;
    const std::size_t size = s.bytes.size(), header = v3 ? 64 : 24, blocks = r.at.size() - 1;
    DamagedShape d;
    d.bytes = s.bytes;
    switch (way) {
    case kFieldZero: {
        const bool length = rng.Below(2) == 0;
        d.what = length ? "its length 0" : v3 ? "its count of records 0" : "its last block's offset 0";
        d.bytes = PutLe32(d.bytes, v3 ? (length ? 60 : 56) : (length ? 4 : 16), 0);
        d.nothing = true;
        break;
    }
    case kNeverUpdated:
        d.what = "its header never brought up to date";
        d.bytes = PutLe32(PutLe32(d.bytes, v3 ? 56 : 4, 0), v3 ? 60 : 16, 0);
        d.kind = DTU_DAMAGE_STALE;
        break;
    case kStaleAndCut: {
        if (blocks < 2) return std::nullopt;
        const std::size_t k = 1 + rng.Below(blocks - 1);
        d.bytes = HeaderAsOfBlock(d.bytes, r, k);
        // (Cut where the header ends, or behind it only zeros of the next
        // block header, a write position or plain flags, the bytes are
        // those of a file the logger closed after block k, zeros behind
        // it: its length, count of records and last time are what closing
        // writes, and nothing after them tells more were written. No
        // reader can name that loss: the cut then keeps the first other
        // byte behind too.)
        std::size_t at = r.at[k] + rng.Below(size - r.at[k]), other = r.at[k];
        while (other < size && s.bytes[other] == '\0') ++other;
        at = std::max(at, other + 1);
        d.what = "its header as of block " + std::to_string(k) + " of " + std::to_string(blocks) + ", cut at " + std::to_string(at);
        d.bytes.resize(at);
        d.touched = {{at, size}};
        break;
    }
    case kCut: {
        const std::size_t at = header + 1 + rng.Below(size - header - 1);
        d.what = "cut at " + std::to_string(at);
        d.bytes.resize(at);
        d.touched = {{at, size}};
        break;
    }
    case kSector:
    case kCluster: {
        const std::size_t unit = way == kSector ? 512 : 4096, units = size / unit;
        if (units < 2) return std::nullopt;
        const std::size_t at = unit * (1 + rng.Below(units - 1));
        d.what = std::to_string(unit) + " zeros at " + std::to_string(at);
        d.bytes = Zeroed(d.bytes, at, unit);
        d.touched = {{at, at + unit}};
        break;
    }
    default: {
        const std::size_t at = size / 512 * 512;
        if (at == size || at == 0) return std::nullopt;
        d.what = "its last " + std::to_string(size - at) + " bytes, part of a sector, zeros";
        d.bytes = Zeroed(d.bytes, at, size - at);
        d.touched = {{at, size}};
    }
    }
    return d;
}

}  // namespace rectest
