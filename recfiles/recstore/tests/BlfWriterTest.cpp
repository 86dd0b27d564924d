/*
 * Builds BLF objects byte by byte, hands them to the library's C calls, and checks the finished
 * files through outside readers: python-can, a struct walk in Python and tshark. Small builders
 * fill fixed-size elements, which are flattened into one buffer per write call. A test opens a
 * handle, sets its parameters, writes, sets the start time where it needs one, and has the handle
 * closed before the file is read back. Other tests check the writer's answers to malformed objects
 * and compare files written by turns, byte for byte, with the same files written alone.
 */
#include "recfiles/recstore/LeBytes.h"
#include "recfiles/recstore/tests/RecTestUtil.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

namespace rectest {
using recstore::PutLe16;
using recstore::PutLe32;
using recstore::PutLe64;

namespace {

// 192-byte elements laid out as the BLF exporter builds them.
struct Element {
    // Zeroed at the start, so a field that no builder sets goes to the writer as 0 and the bytes
    // of a test file do not change from run to run.
    std::uint8_t bytes[DTU_BLF_ELEMENT_SIZE] = {};
};

// Fills the part shared by the three builders: signature, header length 32, version 1, object
// size, type, time flags and stamp. With a header of 32 bytes, the builders put their own fields
// from byte 32 on. The tag lies in the element for the writer, which skips an element whose tag it
// does not know.
Element ObjectHeader(std::uint32_t type, std::uint32_t size, std::uint64_t ns, std::uint8_t tag) {
    Element e;
    std::memcpy(e.bytes, "LOBJ", 4);
    PutLe16(e.bytes + 4, 32);
    PutLe16(e.bytes + 6, 1);
    PutLe32(e.bytes + 8, size);
    PutLe32(e.bytes + 12, type);
    PutLe32(e.bytes + 16, 2);  // time stamps in ns
    PutLe64(e.bytes + 24, ns);
    e.bytes[DTU_BLF_TAG_OFFSET] = tag;
    return e;
}

// The object is 48 bytes: the 32-byte header, 8 bytes of fields, then data from byte 40. Callers
// must pass at most 8 data bytes, as the copy has no check and more would run past the object's
// end. Channels are stored counted from 1 and python-can counts them from 0, so channel 2 is
// written as 3 and read back as 2.
Element Can(std::uint8_t channel, std::uint32_t id, bool ext, bool remote, std::vector<std::uint8_t> data,
            std::uint64_t ns) {
    Element e = ObjectHeader(1, 48, ns, DTU_BLF_TAG_CAN);
    PutLe16(e.bytes + 32, channel + 1);
    e.bytes[34] = remote ? 0x80 : 0;
    e.bytes[35] = static_cast<std::uint8_t>(data.size());
    // Bit 31 marks an extended identifier: 0x1ABCDEF0 is stored as 0x9ABCDEF0, and python-can
    // gives back the plain identifier with its extended flag set.
    PutLe32(e.bytes + 36, id | (ext ? 0x80000000u : 0));
    std::memcpy(e.bytes + 40, data.data(), data.size());
    return e;
}

// Gives the CAN FD length code: lengths up to 8 are their own code, the seven longer ones get 9 to
// 15. So 12 gives 9 and 64 gives 15. A length CAN FD does not have, such as 10, gives 0, so
// callers keep to valid lengths.
std::uint8_t FdDlc(std::size_t length) {
    static const std::size_t kLengths[] = {12, 16, 20, 24, 32, 48, 64};
    if (length <= 8) return static_cast<std::uint8_t>(length);
    for (std::uint8_t i = 0; i < 7; ++i)
        if (kLengths[i] == length) return static_cast<std::uint8_t>(9 + i);
    return 0;
}

// Unlike the classic CAN object, the channel is a single byte here and the data begins at byte 72.
// 64 bytes of data end at 136, inside the object's 144; callers must not pass more.
Element CanFd(std::uint8_t channel, std::uint32_t id, bool ext, bool brs, bool esi, std::vector<std::uint8_t> data,
              std::uint64_t ns) {
    Element e = ObjectHeader(101, 144, ns, DTU_BLF_TAG_CANFD);
    e.bytes[32] = channel + 1;
    // The length is stored twice, as code and as byte count: 12 bytes of data give 9 here and 12
    // in the next byte.
    e.bytes[33] = FdDlc(data.size());
    e.bytes[34] = static_cast<std::uint8_t>(data.size());
    PutLe32(e.bytes + 36, id | (ext ? 0x80000000u : 0));
    // 0x1000 marks the frame as CAN FD and is set whatever the arguments. Bit rate switch alone
    // gives 0x3000, the error state indicator alone 0x5000, both 0x7000.
    PutLe32(e.bytes + 44, 0x1000 | (brs ? 0x2000 : 0) | (esi ? 0x4000 : 0));
    std::memcpy(e.bytes + 72, data.data(), data.size());
    return e;
}

// The offsets must match those kStructWalk reads back: channel at 44, identifier at 69, length at
// 70, data from 144, checksum at 152. Data is limited to 8 bytes, since a ninth would land on the
// checksum's place.
Element Lin(std::uint8_t pid, std::vector<std::uint8_t> data, std::uint8_t checksum, std::uint64_t ns) {
    Element e = ObjectHeader(57, 184, ns, DTU_BLF_TAG_LIN);
    PutLe16(e.bytes + 44, 1);
    e.bytes[69] = pid;
    e.bytes[70] = static_cast<std::uint8_t>(data.size());
    std::memcpy(e.bytes + 144, data.data(), data.size());
    e.bytes[152] = checksum;
    return e;
}

// A pattern that steps by 7 and wraps at 256: Bytes(3, 2) is 2, 9, 16. As 7 is odd, no value comes
// twice within 256 bytes, so shifted or swapped data shows up in a comparison.
std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + 7 * i);
    return out;
}

// Two lower-case digits a byte without separators, the form Python's hex() prints, so the result
// can be pasted into an expected line. The buffer holds the two digits and the closing zero.
std::string Hex(const std::vector<std::uint8_t>& data) {
    std::string out;
    char byte[3];
    for (std::uint8_t b : data) {
        std::snprintf(byte, sizeof(byte), "%02x", b);
        out += byte;
    }
    return out;
}

// Passes the elements in a single DTU_Write, so they are taken or refused together. The result is
// the count of bytes taken, 0 when the write is refused.
int WriteElements(int handle, const std::vector<Element>& elements) {
    std::vector<std::uint8_t> flat;
    for (const Element& e : elements) flat.insert(flat.end(), e.bytes, e.bytes + sizeof(e.bytes));
    return DTU_Write(handle, flat.data(), static_cast<std::uint32_t>(flat.size()));
}

// A BLF file of the elements with the given start time, as the exporter
// writes one; false when a write was refused.
bool WriteBlfFile(const std::string& path, const std::vector<Element>& elements, const std::uint16_t (&start)[8],
                  bool compressed) {
    Handle blf(DTU_KIND_BLF);
    if (!OpenFile(blf, path, DTU_MODE_WRITE)) return false;
    DTU_SetParam(blf, DTU_PARAM_APPLICATION, nullptr);
    if (compressed) DTU_SetParam(blf, DTU_PARAM_WRITE_OPTIONS, nullptr);
    const bool written = WriteElements(blf, elements) > 0;
    DTU_SetParam(blf, DTU_PARAM_START_TIME, start);
    // DTU_Close stands first so that the file is closed even when the write was refused; the other
    // way round, the short circuit would skip it.
    return DTU_Close(blf) && written;
}

// python-can's reader: one line per message.
const char kPythonCan[] = R"(
import sys, can
for m in can.BLFReader(sys.argv[1]):
    print(m.channel, hex(m.arbitration_id), int(m.is_extended_id), int(m.is_remote_frame), int(m.is_fd),
          int(m.bitrate_switch), int(m.error_state_indicator), m.dlc, m.data.hex(), round(m.timestamp * 1e9))
)";

// A struct walk of the file: the header fields and every object inside the containers.
const char kStructWalk[] = R"(
import struct, sys, zlib, os
raw = open(sys.argv[1], 'rb').read()
h = struct.unpack_from('<4sLBBBBBBBBQQLL8H8H', raw)
print('header', h[0].decode(), h[1], h[2], h[3], h[4], h[5], h[10] == len(raw), h[12], *h[14:30])
pos, inner, containers = h[1], b'', 0
while pos < len(raw):
    sig, hs, hv, size, typ = struct.unpack_from('<4sHHLL', raw, pos)
    assert sig == b'LOBJ' and typ == 10
    method, usize = struct.unpack_from('<H6xL4x', raw, pos + 16)
    data = raw[pos + 32: pos + size]
    inner += zlib.decompress(data) if method == 2 else data
    containers += 1
    pos += size + size % 4
print('containers', containers, 'uncompressed', h[11] == 144 + 32 * containers + len(inner))
pos = 0
while pos < len(inner):
    sig, hs, hv, size, typ = struct.unpack_from('<4sHHLL', inner, pos)
    flags, _, _, ts = struct.unpack_from('<LHHQ', inner, pos + 16)
    if typ == 57:
        o = inner[pos:pos + size]
        print('lin', struct.unpack_from('<H', o, 44)[0], hex(o[69]), o[70], o[144:144 + o[70]].hex(), hex(o[152]), ts)
    pos += size + size % 4
)";

// The newline that ends the output adds no empty last line, so the count of lines equals the count
// of print calls.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

TEST(BlfWriter, PythonCanReadsCanAndCanFdMessages) {
    for (bool compressedFile : {false, true}) {
        SCOPED_TRACE(compressedFile);
        testkit::TempDir dir;
        std::string path = dir.file("out.blf");
        Handle blf(DTU_KIND_BLF);
        ASSERT_TRUE(OpenFile(blf, path, DTU_MODE_WRITE));
        DTU_SetParam(blf, DTU_PARAM_APPLICATION, nullptr);
        if (compressedFile) DTU_SetParam(blf, DTU_PARAM_WRITE_OPTIONS, nullptr);

        std::vector<Element> elements = {
            Can(0, 0x123, false, false, Bytes(8, 1), 0),
            Can(1, 0x1ABCDEF0, true, false, Bytes(3, 2), 1500),
            Can(2, 0x7FF, false, true, {}, 999999999),
            CanFd(0, 0x456, false, true, false, Bytes(12, 3), 2000000001),
            CanFd(3, 0x1234567, true, false, true, Bytes(64, 4), 2000000002),
            CanFd(1, 0x10, false, true, true, Bytes(5, 5), 2000000003),
        };
        Element skipped = Can(0, 0x666, false, false, Bytes(1, 9), 5);
        skipped.bytes[DTU_BLF_TAG_OFFSET] = DTU_BLF_TAG_CAN_ERROR + 1;  // no tag the writer knows
        Element alsoSkipped = skipped;
        alsoSkipped.bytes[DTU_BLF_TAG_OFFSET] = 255;
        // The two elements with unknown tags stand between good ones, so the test also shows that
        // the elements behind a skipped one still arrive, and in order.
        std::vector<Element> written = {elements[0], skipped, elements[1], elements[2], alsoSkipped,
                                        elements[3], elements[4], elements[5]};
        std::size_t length = written.size() * DTU_BLF_ELEMENT_SIZE;
        // Skipped elements count as taken: the result covers all eight, though six messages reach
        // the file.
        EXPECT_EQ(WriteElements(blf, written), static_cast<int>(length));
        DTU_Close(blf);

        auto read = testkit::RunPython(kPythonCan, {path});
        ASSERT_EQ(read.exitCode, 0);
        // This test sets no start time, so the stamps read back are the elements' own nanoseconds.
        // The remote frame has no data, which leaves two spaces between its length and its time.
        std::vector<std::string> expected = {
            "0 0x123 0 0 0 0 0 8 " + Hex(Bytes(8, 1)) + " 0",
            "1 0x1abcdef0 1 0 0 0 0 3 " + Hex(Bytes(3, 2)) + " 1500",
            "2 0x7ff 0 1 0 0 0 0  999999999",
            "0 0x456 0 0 1 1 0 12 " + Hex(Bytes(12, 3)) + " 2000000001",
            "3 0x1234567 1 0 1 0 1 64 " + Hex(Bytes(64, 4)) + " 2000000002",
            "1 0x10 0 0 1 1 1 5 " + Hex(Bytes(5, 5)) + " 2000000003",
        };
        EXPECT_EQ(Lines(read.out), expected);
    }
}

TEST(BlfWriter, HeaderAndLinObjectsHoldTheirFields) {
    testkit::TempDir dir;
    std::string path = dir.file("lin.blf");
    // Enough objects for several containers.
    std::vector<Element> elements;
    // The remainder keeps identifiers within 11 bits. The stamps end at 5.999 ms, well before the
    // LIN objects at 7 s and 7.5 s, so the last of those sets the stop time.
    for (int i = 0; i < 6000; ++i) elements.push_back(Can(0, i % 0x800, false, false, Bytes(8, i), i * 1000ull));
    elements.push_back(Lin(0x3C, {0xFF, 0x01}, 0xFE, 7000000000ull));
    elements.push_back(Lin(0x80, Bytes(8, 1), 0x12, 7500000000ull));
    ASSERT_TRUE(WriteBlfFile(path, elements, {2024, 3, 0, 5, 6, 7, 8, 9}, true));

    auto walk = testkit::RunPython(kStructWalk, {path});
    ASSERT_EQ(walk.exitCode, 0) << walk.out;
    std::vector<std::string> lines = Lines(walk.out);
    // One line for the header, one for the containers and two for the LIN objects; the walk passes
    // over the CAN objects without printing. The header's 6002 objects are the 6000 CAN and 2 LIN
    // ones, and its stop time is 8.009 s + 7.5 s = 15.509 s.
    ASSERT_EQ(lines.size(), 4u) << walk.out;
    // Stop time: start + 7.5 s; its day of week is filled in (2024-03-05 is a Tuesday).
    EXPECT_EQ(lines[0], "header LOGG 144 6 1 0 1 True 6002 2024 3 0 5 6 7 8 9 2024 3 2 5 6 7 15 509");
    EXPECT_EQ(lines[1].substr(0, 11), "containers ");
    // The two characters after the label are "1 " for a single container, so this proves there are
    // several.
    EXPECT_NE(lines[1].substr(11, 2), "1 ");
    EXPECT_EQ(lines[1].substr(lines[1].size() - 17), "uncompressed True");
    EXPECT_EQ(lines[2], "lin 1 0x3c 2 ff01 0xfe 7000000000");
    EXPECT_EQ(lines[3], "lin 1 0x80 8 " + Hex(Bytes(8, 1)) + " 0x12 7500000000");
}

TEST(BlfWriter, TenMicrosecondStampsGiveTheStopTimeTheirTime) {
    // Objects stamped in 10 us units (flags 1): the header's stop time lies as
    // far after the start as the last of them, as python-can reads it.
    testkit::TempDir dir;
    std::string path = dir.file("tenus.blf");
    std::vector<Element> elements;
    for (std::uint64_t stamp : {0ull, 12345ull, 750000ull}) {
        elements.push_back(Can(0, 0x100, false, false, Bytes(2, 1), stamp));
        // Replaces the nanosecond flag ObjectHeader has set. 750000 now means 7.5 s; taken as
        // nanoseconds it would be 0.75 ms, and the stop time would hardly differ from the start.
        PutLe32(elements.back().bytes + 16, 1);
    }
    ASSERT_TRUE(WriteBlfFile(path, elements, {2024, 3, 0, 5, 6, 7, 8, 9}, false));

    const char script[] = R"(
import sys, can
r = can.BLFReader(sys.argv[1])
for m in r:
    print(round((m.timestamp - r.start_timestamp) * 1e5))
print('stop', round((r.stop_timestamp - r.start_timestamp) * 1e3))
)";
    auto read = testkit::RunPython(script, {path});
    ASSERT_EQ(read.exitCode, 0) << read.out;
    EXPECT_EQ(Lines(read.out), (std::vector<std::string>{"0", "12345", "750000", "stop 7500"}));
}

TEST(BlfWriter, RefusedObjectsAndClosedFiles) {
    testkit::TempDir dir;
    Handle blf(DTU_KIND_BLF);
    Element good = Can(0, 1, false, false, Bytes(2, 1), 10);
    EXPECT_EQ(WriteElements(blf, {good}), 0);  // not open
    ASSERT_TRUE(OpenFile(blf, dir.file("bad.blf"), DTU_MODE_WRITE));
    Element badSignature = good;
    badSignature.bytes[0] = 'X';
    Element tooBig = good;
    PutLe32(tooBig.bytes + 8, 500);  // larger than the element holds
    // Both sizes fit the element, but a header of 64 bytes cannot lie in an object of 40.
    Element headerPastObject = good;
    PutLe16(headerPastObject.bytes + 4, 64);
    PutLe32(headerPastObject.bytes + 8, 40);
    // A good element goes ahead of each bad one, so a result of 0 shows that one bad object
    // refuses the whole call.
    for (const Element& bad : {badSignature, tooBig, headerPastObject}) EXPECT_EQ(WriteElements(blf, {good, bad}), 0);
    // The handle still takes good elements after the refusals.
    EXPECT_EQ(WriteElements(blf, {good}), static_cast<int>(DTU_BLF_ELEMENT_SIZE));
    EXPECT_FALSE(OpenFile(blf, dir.file("missing/folder/x.blf"), DTU_MODE_WRITE));
    // The handle had bad.blf open before the failed open, and it must not report a file as open
    // afterwards.
    EXPECT_EQ(DTU_IsFileOpened(blf), 0);
}

TEST(BlfWriter, FilesWrittenAtOnceKeepTheBytesOfEachWrittenAlone) {
    // Enough objects for several containers a file, handed over in writes
    // that end inside containers; the two files take turns, and the first is
    // closed while the second still has containers being packed.
    std::vector<Element> elements[2];
    for (std::uint32_t i = 0; i < 12000; ++i) {
        elements[0].push_back(Can(0, i % 0x7FF, false, false, Bytes(8, static_cast<std::uint8_t>(i)), 1000ull * i));
        elements[1].push_back(CanFd(1, i, true, i % 2 == 0, false, Bytes(64, static_cast<std::uint8_t>(i * 3)), 500ull * i));
    }
    auto open = [](Handle& blf, const std::string& path, std::uint32_t workers) {
        if (!OpenFile(blf, path, DTU_MODE_WRITE)) return false;
        DTU_SetParam(blf, DTU_PARAM_APPLICATION, nullptr);
        DTU_SetParam(blf, DTU_PARAM_WRITE_OPTIONS, nullptr);
        // The files written alone use 1 worker and those written together 4, so the comparison
        // also shows that the worker count leaves the bytes unchanged.
        DTU_SetParam(blf, DTU_PARAM_WORKERS, &workers);
        return true;
    };
    // Writes the elements from `from` up to but not including `to`, and is true when the writer
    // took every byte of them.
    auto write = [&](Handle& blf, int file, std::size_t from, std::size_t to) {
        const std::vector<Element> part(elements[file].begin() + from, elements[file].begin() + to);
        return WriteElements(blf, part) == static_cast<int>(part.size() * DTU_BLF_ELEMENT_SIZE);
    };
    const std::uint16_t start[8] = {2024, 3, 2, 5, 6, 7, 8, 9};
    testkit::TempDir dir;
    for (int file = 0; file < 2; ++file) {
        Handle alone(DTU_KIND_BLF);
        ASSERT_TRUE(open(alone, dir.file("alone" + std::to_string(file) + ".blf"), 1));
        ASSERT_TRUE(write(alone, file, 0, elements[file].size()));
        DTU_SetParam(alone, DTU_PARAM_START_TIME, start);
        ASSERT_TRUE(DTU_Close(alone));
    }
    {
        Handle first(DTU_KIND_BLF), second(DTU_KIND_BLF);
        ASSERT_TRUE(open(first, dir.file("together0.blf"), 4));
        ASSERT_TRUE(open(second, dir.file("together1.blf"), 4));
        // Six rounds of 1500 bring both files to 9000 elements; the uneven rest is written below,
        // around the closing of the first file.
        for (std::size_t from = 0; from < 9000; from += 1500) {
            ASSERT_TRUE(write(first, 0, from, from + 1500));
            ASSERT_TRUE(write(second, 1, from, from + 1500));
        }
        ASSERT_TRUE(write(first, 0, 9000, 12000));
        DTU_SetParam(first, DTU_PARAM_START_TIME, start);
        ASSERT_TRUE(write(second, 1, 9000, 10000));
        ASSERT_TRUE(DTU_Close(first));
        ASSERT_TRUE(write(second, 1, 10000, 12000));
        DTU_SetParam(second, DTU_PARAM_START_TIME, start);
        ASSERT_TRUE(DTU_Close(second));
    }
    for (int file = 0; file < 2; ++file) {
        const std::string name = std::to_string(file) + ".blf";
        const std::string together = testkit::ReadFile(dir.file("together" + name));
        // Guards the comparison below, since two empty files would be equal too.
        EXPECT_GT(together.size(), 10000u);
        // Compared inside EXPECT_TRUE so that a mismatch prints the file's name and not both
        // binary contents.
        EXPECT_TRUE(together == testkit::ReadFile(dir.file("alone" + name))) << name;
    }
}

TEST(BlfWriter, TsharkOpensTheFileWhereItCan) {
    // A missing tshark fails the test instead of skipping it.
    ASSERT_EQ(testkit::RunCommand("command -v tshark").exitCode, 0) << "tshark is missing: scripts/setup.sh installs it";
    testkit::TempDir dir;
    std::string path = dir.file("shark.blf");
    {
        // The inner block ends the handle's life before tshark opens the file.
        Handle blf(DTU_KIND_BLF);
        ASSERT_TRUE(OpenFile(blf, path, DTU_MODE_WRITE));
        DTU_SetParam(blf, DTU_PARAM_APPLICATION, nullptr);
        DTU_SetParam(blf, DTU_PARAM_WRITE_OPTIONS, nullptr);
        WriteElements(blf, {Can(0, 0x123, false, false, Bytes(8, 1), 1000),
                            CanFd(1, 0x1234567, true, true, false, Bytes(16, 2), 2000)});
        const std::uint16_t start[8] = {2024, 3, 2, 5, 6, 7, 8, 9};
        DTU_SetParam(blf, DTU_PARAM_START_TIME, start);
    }
    std::string errors = dir.file("tshark.err");
    // HOME points at the test's own folder, which keeps a user's tshark settings out of the
    // result. Errors go to a file, so that the output holds just the fields and the errors can be
    // shown on failure.
    auto shark = testkit::RunCommand("HOME=" + testkit::ShellQuote(dir.path()) + " tshark -r " +
                                     testkit::ShellQuote(path) + " -T fields -e can.id -e can.len 2>" +
                                     testkit::ShellQuote(errors));
    ASSERT_EQ(shark.exitCode, 0) << testkit::ReadFile(errors);
    // tshark prints identifiers in decimal, with a tab between fields: 0x123 is 291 and 0x1234567
    // is 19088743, without the extended mark of bit 31.
    EXPECT_EQ(Lines(shark.out), (std::vector<std::string>{"291\t8", "19088743\t16"}));
}

}  // namespace rectest
