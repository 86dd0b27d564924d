/*
 * Builds version-2 and version-3 record files as byte strings, along with the frames that fill
 * them. Frames come from a seeded maker, or from RecordBus through ClockTimes into BusV2Frames or
 * BusV3Frames; the file structs hold them in blocks, and BuildV2 or BuildV3 turns a struct into
 * bytes. The RecordingOrder and BlockOffsets functions take the same struct and give the records
 * and block positions to compare a reader's results with, taking no account of header overrides or
 * a cut tail. WriteLargeV3File alone writes to disk, one block at a time. No state is shared
 * between calls: each maker seeds its own generator.
 */
#include "testkit/recgen/RecordFileGen.h"

#include "recfiles/recstore/LeBytes.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace testkit::recgen {

using recstore::AppendLe16;
using recstore::AppendLe32;
using recstore::AppendLe64;

namespace {

// Small deterministic generator so that files are the same on every run.
struct Lcg {
    std::uint32_t state;
    std::uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after few steps, so the lowest eight are
        // dropped; results lie in 0..0xFFFFFF.
        return state >> 8;
    }
};

std::string Deflate(const std::string& raw) {
    // compressBound gives the worst-case size; compress2 then overwrites size with the bytes
    // really used, which is why out is shrunk afterwards.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  raw.size(), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

}  // namespace

// Field sizes are 4 + 4 + 1 + 1 + 1 + 1 + 8 = 20 bytes. All eight data bytes are written whatever
// dlc says, so a record's size never varies.
std::string EncodeV2(const V2Frame& frame) {
    std::string out;
    AppendLe32(out, frame.time);
    AppendLe32(out, frame.id);
    out.push_back(static_cast<char>(frame.flags));
    out.push_back('\0');
    out.push_back(static_cast<char>(frame.channel));
    out.push_back(static_cast<char>(frame.dlc));
    out.append(reinterpret_cast<const char*>(frame.data.data()), frame.data.size());
    return out;
}

std::string EncodeV2(const std::vector<V2Frame>& frames) {
    std::string out;
    for (const V2Frame& frame : frames) out += EncodeV2(frame);
    return out;
}

// The body is laid out before the header, because the header holds the data total and the last
// block's offset. Overrides change only the header words, never the data that follows them.
std::string BuildV2(const V2File& file) {
    std::string body;
    std::uint32_t dataTotal = 0;
    std::uint32_t lastBlock = 24;
    for (const V2Block& block : file.blocks) {
        const std::size_t n = block.frames.size();
        std::vector<V2Frame> ring(n);
        // With 5 frames and wrapAt 2, frames[0] goes to slot 2 and frames[3] to slot 0, so the
        // oldest record sits at byte offset 40. An empty block skips the loop, so the modulo never
        // sees n = 0.
        for (std::size_t j = 0; j < n; ++j) ring[(block.wrapAt + j) % n] = block.frames[j];
        std::string data = EncodeV2(ring);
        // Taken before the block's own header is appended, so it points at that header. Two blocks
        // of 5 frames start at 24 and 24 + 8 + 100 = 132; with no blocks the value stays 24.
        lastBlock = static_cast<std::uint32_t>(24 + body.size());
        AppendLe32(body, block.offs.value_or(block.wrapAt * 20));
        AppendLe32(body, block.len.value_or(static_cast<std::uint32_t>(data.size())));
        body += data;
        // Counts record data only, not the 8-byte block headers; the version-3 length does include
        // its block headers.
        dataTotal += static_cast<std::uint32_t>(data.size());
    }
    std::string out;
    AppendLe16(out, file.type);
    AppendLe16(out, file.ver);
    AppendLe32(out, file.len.value_or(dataTotal));
    AppendLe64(out, file.time);
    AppendLe32(out, file.fst.value_or(lastBlock));
    AppendLe32(out, static_cast<std::uint32_t>(file.lst));
    out += body;
    // A cut as long as the file or longer leaves an empty string instead of wrapping the unsigned
    // subtraction.
    out.resize(out.size() > file.cutBytes ? out.size() - file.cutBytes : 0);
    return out;
}

// Ignores wrapAt, so this is what a reader must return once it has unrolled each ring.
std::string RecordingOrderV2(const V2File& file) {
    std::string out;
    for (const V2Block& block : file.blocks) out += EncodeV2(block.frames);
    return out;
}

// Gives one entry more than there are blocks. Blocks of 5 and 3 frames give 24, 132 and 200. The 8
// and 20 must stay in step with BuildV2 and EncodeV2.
std::vector<std::size_t> BlockOffsetsV2(const V2File& file) {
    std::vector<std::size_t> at{24};
    for (const V2Block& block : file.blocks) at.push_back(at.back() + 8 + 20 * block.frames.size());
    return at;
}

// Draws are taken in a fixed order, so adding or moving one changes every later frame for the same
// seed. Times rise by 1 to 50 units, the first frame already lying after firstTime.
std::vector<V2Frame> MakeV2Frames(std::size_t count, std::uint32_t seed, std::uint32_t firstTime) {
    Lcg rng{seed};
    std::vector<V2Frame> frames(count);
    std::uint32_t time = firstTime;
    for (std::size_t i = 0; i < count; ++i) {
        V2Frame& f = frames[i];
        time += 1 + rng.Next() % 50;
        f.time = time;
        f.channel = static_cast<std::uint8_t>(rng.Next() % 4);
        // The kind follows the index, not the generator, so any six consecutive frames cover all
        // six cases.
        switch (i % 6) {
        case 0: f.id = rng.Next() % 0x800; break;
        case 1: f.id = rng.Next() % 0x20000000; f.flags = 0x40; break;
        case 2: f.id = rng.Next() % 0x800; f.flags = 0x20; break;
        case 3: f.id = kKindLin | (rng.Next() % 0x40); break;
        case 4: f.id = kKindDigitalInput | (rng.Next() % 4); break;
        default: f.id = rng.Next() % 0x800; f.flags = 0x10; break;
        }
        f.dlc = static_cast<std::uint8_t>(rng.Next() % 9);
        for (std::uint8_t b = 0; b < f.dlc; ++b) f.data[b] = static_cast<std::uint8_t>(rng.Next());
    }
    return frames;
}

// A logger's frames of either version: standard identifiers, eight data bytes, `step` apart.
template <typename Frame, typename Time>
std::vector<Frame> LoggerFrames(std::size_t count, std::uint32_t seed, Time firstTime, Time step,
                                std::uint8_t Frame::*length) {
    // Shared by both versions: the same count and seed give the same identifiers and payloads in
    // each.
    Lcg rng{seed};
    std::vector<Frame> frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        Frame& f = frames[i];
        f.time = firstTime + static_cast<Time>(i) * step;
        f.id = 0x100 + rng.Next() % 0x700;
        // The member pointer is needed because the length field is called dlc in one frame type
        // and length in the other.
        f.*length = 8;
        for (std::size_t b = 0; b < 8; ++b) f.data[b] = static_cast<std::uint8_t>(rng.Next());
    }
    return frames;
}

std::vector<V2Frame> MakeLoggerV2Frames(std::size_t count, std::uint32_t seed, std::uint32_t firstTime,
                                        std::uint32_t step) {
    return LoggerFrames<V2Frame, std::uint32_t>(count, seed, firstTime, step, &V2Frame::dlc);
}

// perBlock must be at least 1, as it is the loop's step. The blocks keep wrapAt 0, so records are
// stored in recording order.
V2File LoggerV2File(const std::vector<V2Frame>& frames, std::size_t perBlock, std::uint64_t time) {
    V2File file;
    file.time = time;
    for (std::size_t first = 0; first < frames.size(); first += perBlock) {
        V2Block block;
        block.frames.assign(frames.begin() + static_cast<std::ptrdiff_t>(first),
                            frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), first + perBlock)));
        file.blocks.push_back(std::move(block));
    }
    return file;
}

// Field sizes are 8 + 4 + 2 + 1 + 1 + 64 = 80 bytes; the data array is written in full whatever
// the length.
std::string EncodeV3(const V3Frame& frame) {
    std::string out;
    AppendLe64(out, frame.time);
    AppendLe32(out, frame.id);
    AppendLe16(out, frame.flags);
    out.push_back(static_cast<char>(frame.channel));
    out.push_back(static_cast<char>(frame.length));
    out.append(reinterpret_cast<const char*>(frame.data.data()), frame.data.size());
    return out;
}

std::string EncodeV3(const std::vector<V3Frame>& frames) {
    std::string out;
    out.reserve(frames.size() * 80);
    for (const V3Frame& frame : frames) out += EncodeV3(frame);
    return out;
}

// rawLen is the size before compression and len the size as stored. Ten plain frames give 800 for
// both and a block of 812 bytes.
std::string BuildV3Block(const V3Block& block) {
    std::string raw = EncodeV3(block.frames);
    std::string stored = raw;
    if (block.compressed) {
        stored = Deflate(raw);
        // Only the checksum's last byte is flipped and the compressed data stays intact, so
        // inflating fails at the very end of the stream. Plain blocks ignore corruptStream.
        if (block.corruptStream && stored.size() >= 4) stored[stored.size() - 1] ^= 0x5A;  // adler32
    }
    std::string out;
    AppendLe32(out, block.flags.value_or(block.compressed ? 1 : 0));
    AppendLe32(out, block.rawLen.value_or(static_cast<std::uint32_t>(raw.size())));
    AppendLe32(out, block.len.value_or(static_cast<std::uint32_t>(stored.size())));
    out += stored;
    return out;
}

// The fixed part is 2 + 2 + 36 + 6 x 4 = 64 bytes, which puts tmFirst at offset 40;
// WriteLargeV3File seeks there, so the two must change together.
std::string BuildV3(const V3File& file) {
    std::string body;
    for (const V3Block& block : file.blocks) body += BuildV3Block(block);
    std::string out;
    AppendLe16(out, file.type);
    AppendLe16(out, file.ver);
    out.append(reinterpret_cast<const char*>(file.reserved.data()), file.reserved.size());
    AppendLe32(out, file.tmFirst);
    AppendLe32(out, file.tmEnd);
    AppendLe32(out, file.tmStart);
    AppendLe32(out, file.tmOffs);
    AppendLe32(out, file.items);
    AppendLe32(out, file.len.value_or(static_cast<std::uint32_t>(body.size())));
    out += body;
    out.resize(out.size() > file.cutBytes ? out.size() - file.cutBytes : 0);
    return out;
}

std::string RecordingOrderV3(const V3File& file) {
    std::string out;
    for (const V3Block& block : file.blocks) out += EncodeV3(block.frames);
    return out;
}

// A compressed block's size is known only after compressing it, so each block is built again here;
// on large files this costs as much as BuildV3.
std::vector<std::size_t> BlockOffsetsV3(const V3File& file) {
    std::vector<std::size_t> at{64};
    for (const V3Block& block : file.blocks) at.push_back(at.back() + BuildV3Block(block).size());
    return at;
}

std::vector<V3Frame> MakeV3Frames(std::size_t count, std::uint32_t seed, std::uint64_t firstTime) {
    static const std::uint8_t kFdLengths[] = {0, 1, 8, 12, 16, 20, 24, 32, 48, 64};
    Lcg rng{seed};
    std::vector<V3Frame> frames(count);
    std::uint64_t time = firstTime;
    for (std::size_t i = 0; i < count; ++i) {
        V3Frame& f = frames[i];
        time += 1 + rng.Next() % 500;
        f.time = time;
        f.channel = static_cast<std::uint8_t>(rng.Next() % 4);
        // Classic frames draw a length of 0 to 8; the two FD cases raise this to 64 and pick from
        // the table, since FD allows only certain lengths above 8.
        std::uint8_t maxLength = 8;
        switch (i % 7) {
        case 0: f.id = rng.Next() % 0x800; break;
        case 1: f.id = rng.Next() % 0x20000000; f.flags = 0x40; break;
        case 2: f.id = rng.Next() % 0x800; f.flags = 0x20; break;
        case 3: f.id = rng.Next() % 0x800; f.flags = 0x10 | 0x100; maxLength = 64; break;
        case 4: f.id = rng.Next() % 0x20000000; f.flags = 0x10 | 0x40 | 0x200; maxLength = 64; break;
        case 5: f.id = kKindLin | (rng.Next() % 0x40); break;
        default: f.id = kKindDigitalInput | (rng.Next() % 4); break;
        }
        if (maxLength == 64)
            f.length = kFdLengths[rng.Next() % sizeof(kFdLengths)];
        else
            f.length = static_cast<std::uint8_t>(rng.Next() % 9);
        // A remote frame asks for data and carries none: its length is kept but its bytes stay
        // zero.
        if (!(f.flags & 0x20))
            for (std::uint8_t b = 0; b < f.length; ++b) f.data[b] = static_cast<std::uint8_t>(rng.Next());
    }
    return frames;
}

std::vector<V3Frame> MakeLoggerV3Frames(std::size_t count, std::uint32_t seed, std::uint64_t firstTime,
                                        std::uint64_t step) {
    return LoggerFrames<V3Frame, std::uint64_t>(count, seed, firstTime, step, &V3Frame::length);
}

// frames must not be empty, since the header times come from its first and last entries, and
// perBlock must be at least 1. Times are cut to whole seconds.
V3File LoggerV3File(const std::vector<V3Frame>& frames, std::size_t perBlock, bool compressed) {
    V3File file;
    file.tmFirst = static_cast<std::uint32_t>(frames.front().time / 1000000);
    file.tmStart = file.tmFirst;
    file.tmEnd = static_cast<std::uint32_t>(frames.back().time / 1000000);
    for (std::size_t at = 0; at < frames.size(); at += perBlock) {
        V3Block block;
        block.compressed = compressed;
        block.frames.assign(frames.begin() + static_cast<std::ptrdiff_t>(at),
                            frames.begin() + static_cast<std::ptrdiff_t>(std::min(frames.size(), at + perBlock)));
        file.blocks.push_back(std::move(block));
    }
    return file;
}

// Needs at least one message when count is above 0, and at most 0x700 messages, the number of
// distinct identifiers the draw can give.
std::vector<BusFrame> RecordBus(const BusSpec& spec, std::size_t count) {
    struct Message {
        std::uint32_t id;
        std::uint64_t period, next;
        bool status, counter;
        std::array<std::uint8_t, 8> data;
    };
    // One generator serves both setup and traffic. Identifiers and first payloads do not depend on
    // jitter, but turning jitter on takes extra draws and so changes later measured values.
    Lcg rng{spec.seed};
    std::vector<Message> messages;
    std::vector<bool> taken(0x800, false);
    for (std::size_t m = 0; m < spec.messages; ++m) {
        Message msg{};
        do msg.id = 0x100 + rng.Next() % 0x700;
        while (taken[msg.id]);
        taken[msg.id] = true;
        msg.period = std::uint64_t{spec.periodsMs.empty() ? 10u : spec.periodsMs[m % spec.periodsMs.size()]} * 1000;
        // The messages of one rate go out one after the other within its slot.
        msg.next = m * 200;
        // Messages 0, 3, 6 are status frames; with counters set, 1, 5, 7 count; 2, 4, 8 are left
        // for measured values.
        msg.status = m % 3 == 0;
        msg.counter = spec.counters && !msg.status && m % 2 == 1;
        for (std::uint8_t& b : msg.data) b = static_cast<std::uint8_t>(rng.Next());
        messages.push_back(msg);
    }
    std::vector<BusFrame> out;
    out.reserve(count);
    std::size_t sent = 0;
    while (out.size() < count) {
        // Picks the message with the earliest due time; on a tie the one created first wins.
        Message* due = &messages.front();
        for (Message& msg : messages)
            if (msg.next < due->next) due = &msg;
        BusFrame f;
        // Jitter is added to the sent time only, not to due->next, so lateness never builds up
        // from one period to the next.
        f.at = due->next + (spec.jitterUs == 0 ? 0 : rng.Next() % (spec.jitterUs + 1));
        f.id = due->id;
        f.data = due->data;
        out.push_back(f);
        // Counts periodic frames only, so inserted errors and requests do not shift the spacing of
        // later ones.
        ++sent;
        // Between this frame and the next: a frame the bus garbled, a request.
        if (spec.errorEvery != 0 && sent % spec.errorEvery == 0 && out.size() < count) {
            BusFrame error;
            error.at = f.at + 1;
            error.kind = BusKind::Error;
            error.length = 2;
            error.data[0] = 0xE1;
            // The bit moves on with each error: with errorEvery 10, the first error gives 0x02 and
            // the eighth, at sent = 80, gives 0x01.
            error.data[1] = static_cast<std::uint8_t>(1u << (sent / spec.errorEvery % 8));
            out.push_back(error);
        }
        if (spec.remoteEvery != 0 && sent % spec.remoteEvery == 0 && out.size() < count) {
            BusFrame request;
            request.at = f.at + 1;
            request.id = spec.remoteId;
            request.kind = BusKind::Remote;
            request.data = {};
            out.push_back(request);
        }
        // The payload changes only after sending, so a message's first frame carries its initial
        // bytes. The counter keeps the high nibble and wraps in the low one: 0x3F becomes 0x30.
        due->next += due->period;
        if (due->counter) due->data[0] = static_cast<std::uint8_t>((due->data[0] & 0xF0) | ((due->data[0] + 1) & 0x0F));
        else if (!due->status && spec.values) due->data[7] = static_cast<std::uint8_t>(rng.Next());  // a measured value
    }
    // Jitter may put a frame behind the next one's time: the bus sends them in the order they went out.
    for (std::size_t k = 1; k < out.size(); ++k) out[k].at = std::max(out[k].at, out[k - 1].at + 1);
    // Times now strictly increase: 100, 95, 97 would have become 100, 101, 102.
    return out;
}

// Keeps one offset, clock reading less bus time, and moves through sets once, so frames must be in
// time order too.
std::vector<std::uint64_t> ClockTimes(const std::vector<BusFrame>& frames, std::uint64_t startUs,
                                      const std::vector<ClockSet>& sets) {
    std::vector<std::uint64_t> out;
    out.reserve(frames.size());
    std::int64_t offset = static_cast<std::int64_t>(startUs);
    std::size_t next = 0;
    for (const BusFrame& f : frames) {
        // A set applies to a frame at exactly atUs, and several sets between two frames all apply
        // in turn. With startUs 1000000 and byUs -200 at 500, frames at 499 and 500 read 1000499
        // and 1000300.
        while (next < sets.size() && sets[next].atUs <= f.at) {
            const ClockSet& set = sets[next++];
            // An absolute setting discards all earlier shifts, and its byUs is ignored.
            offset = set.toUs ? static_cast<std::int64_t>(*set.toUs) - static_cast<std::int64_t>(set.atUs)
                              : offset + set.byUs;
        }
        out.push_back(static_cast<std::uint64_t>(static_cast<std::int64_t>(f.at) + offset));
    }
    return out;
}

// utcUs must hold a time for each frame, in the same order.
std::vector<V2Frame> BusV2Frames(const std::vector<BusFrame>& frames, const std::vector<std::uint64_t>& utcUs,
                                 std::uint64_t headerMs) {
    constexpr std::uint64_t kUtc8Us = 28800ull * 1000000;
    std::vector<V2Frame> out(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        V2Frame& f = out[k];
        // The logger's clock (UTC+8) less the header's start, in 100 us, on 32 bits.
        const std::int64_t since = static_cast<std::int64_t>(utcUs[k] + kUtc8Us) - static_cast<std::int64_t>(headerMs * 1000);
        // Rounds down on both sides of zero, where plain division would round towards it: 250 us
        // gives 2, -1 us gives -1, stored as 0xFFFFFFFF.
        const std::int64_t units = since >= 0 ? since / 100 : -((-since + 99) / 100);
        f.time = static_cast<std::uint32_t>(units);
        f.id = frames[k].id;
        f.dlc = frames[k].length;
        f.data = frames[k].data;
        f.flags = frames[k].kind == BusKind::Error ? 0x80 : frames[k].kind == BusKind::Remote ? 0x20 : 0;
    }
    return out;
}

// Unlike version 2, times stay in UTC microseconds with no shift. The eight bus bytes fill the
// front of the 64-byte array and the rest stays zero.
std::vector<V3Frame> BusV3Frames(const std::vector<BusFrame>& frames, const std::vector<std::uint64_t>& utcUs) {
    std::vector<V3Frame> out(frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        V3Frame& f = out[k];
        f.time = utcUs[k];
        f.id = frames[k].id;
        f.length = frames[k].length;
        f.flags = frames[k].kind == BusKind::Error ? 0x80 : frames[k].kind == BusKind::Remote ? 0x20 : 0;
        std::copy(frames[k].data.begin(), frames[k].data.end(), f.data.begin());
    }
    return out;
}

// framesPerBlock must be at least 1, as the last frame's time is read from each block. The target
// counts uncompressed records and is passed by less than one block: 1000000 bytes at 1000 frames a
// block gives 13 blocks and returns 1040000.
std::uint64_t WriteLargeV3File(const std::string& path, std::uint64_t targetBytes, std::uint32_t framesPerBlock,
                               bool compressed) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    // Header first with len 0; the length, the count of records and the
    // times of the first and last are written at the end, as a logger
    // closes the file.
    V3File head;
    head.tmStart = 1700000000;
    std::string header = BuildV3(head);
    bool ok = std::fwrite(header.data(), 1, header.size(), out) == header.size();
    std::uint64_t records = 0;
    std::uint64_t payload = 0;
    std::uint32_t seed = 1;
    std::uint64_t time = 1700000000000000ull;
    while (ok && records < targetBytes) {
        V3Block block;
        block.compressed = compressed;
        block.frames = MakeV3Frames(framesPerBlock, seed++, time);
        // The next block starts from this time, so times keep rising across blocks.
        time = block.frames.back().time;
        std::string bytes = BuildV3Block(block);
        ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        records += static_cast<std::uint64_t>(framesPerBlock) * 80;
        payload += bytes.size();
    }
    // The length field has 32 bits. For a larger payload the closing fields are not written, and
    // the header keeps its zero length and count.
    if (ok && payload <= 0xFFFFFFFFull) {
        std::string closing;  // tm_first, tm_end, tm_start, tm_offs, items, len
        AppendLe32(closing, static_cast<std::uint32_t>(1700000000000000ull / 1000000));
        AppendLe32(closing, static_cast<std::uint32_t>(time / 1000000));
        AppendLe32(closing, head.tmStart);
        AppendLe32(closing, 0);
        AppendLe32(closing, static_cast<std::uint32_t>(records / 80));
        AppendLe32(closing, static_cast<std::uint32_t>(payload));
        // Offset 40 is 2 + 2 + 36; the six words fill the header exactly up to byte 64, where the
        // first block begins.
        ok = std::fseek(out, 40, SEEK_SET) == 0 && std::fwrite(closing.data(), 1, closing.size(), out) == closing.size();
    }
    // fclose stands first so that the file is closed even after a failure; it also reports
    // buffered data that could not be written.
    ok = std::fclose(out) == 0 && ok;
    return ok ? records : 0;
}

}  // namespace testkit::recgen
