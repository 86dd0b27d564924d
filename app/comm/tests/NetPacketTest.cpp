/*
 * Pins down the wire format of the two packet families and the code that reads it back. Packets
 * are built through a session or straight from a record, then held against fixed bytes, an
 * independent CRC tool, the parser and the buffer cutter. Several cases damage one field of a
 * valid packet, so the expected result also shows which check comes first.
 */
#include "foundation/Crc16.h"
#include "app/comm/NetPacket.h"
#include "app/comm/NetSession.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

NetBytes SearchBytes(NetFamily family) {
    CNetSessionMgr table(family);
    // A fixed sequence number keeps the packet the same on each run, so it can be compared byte
    // for byte.
    table.SetSequence(0x10);
    auto s = table.CreateSession(1, 0);
    const std::uint8_t any[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    s->SetMac(any, 6);
    s->SetPayload(nullptr, 0);
    NetBytes out;
    EXPECT_TRUE(s->BuildRequest(0, out));
    return out;
}

// An answer as a device sends it, built with the request layout and the answer magic.
NetBytes Answer(NetFamily family, size_t payloadSize, std::uint8_t cmd = 3, std::uint16_t index = 0) {
    NetPacketRecord r;
    r.cmd = cmd;
    r.payload.assign(payloadSize, 0x41);
    r.length = static_cast<std::uint16_t>(family == NetFamily::Tervix ? payloadSize + 2 : payloadSize);
    r.count = 1;
    r.index = index;
    r.last = 1;
    NetBytes out;
    BuildNetPacket(family, r, out);
    // BuildNetPacket writes the request magic, so the first byte is replaced and the CRC, now out
    // of date, is computed again over all but its own two bytes and stored high byte first.
    // TERVIXFD answers carry the same magic as requests and need no change.
    if (family == NetFamily::Tervix) {
        out[0] = kTervixMagicAnswer;
        const std::uint16_t crc = Crc16Modbus(out.data(), static_cast<int>(out.size() - 2));
        out[out.size() - 2] = static_cast<std::uint8_t>(crc >> 8);
        out[out.size() - 1] = static_cast<std::uint8_t>(crc);
    }
    return out;
}

}  // namespace

TEST(NetPacket, CrcCheckValue) {
    const std::string check = "123456789";
    EXPECT_EQ(Crc16Modbus(reinterpret_cast<const BYTE*>(check.data()), 9), 0x4B37);
}

TEST(NetPacket, GoldenSearchRequests) {
    // An empty payload gives a length of 2 in bytes 18 and 19 here, but 0 in bytes 16 and 17 of
    // the TERVIXFD packet. The MAC takes bytes 6 to 11 here and 1 to 6 there.
    const NetBytes tervix = {0x55, 0x01, 0x00, 0x10, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0xBE, 0xD6};
    const NetBytes fd = {0x55, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x10,
                         0x01, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x23, 0x79};
    EXPECT_EQ(SearchBytes(NetFamily::Tervix), tervix);
    EXPECT_EQ(SearchBytes(NetFamily::TervixFd), fd);
}

TEST(NetPacket, CrcAgreesWithOutsideReader) {
    const NetBytes packet = Answer(NetFamily::TervixFd, 10);
    std::string hex;
    // The last two bytes are the CRC itself and stay out of the input.
    for (size_t i = 0; i + 2 < packet.size(); ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X", packet[i]);
        hex += b;
    }
    const auto r = testkit::RunPython(
        "import crcmod.predefined,sys;"
        "f=crcmod.predefined.mkCrcFun('modbus');"
        "print('%04X'%f(bytes.fromhex(sys.argv[1])))",
        {hex});
    ASSERT_EQ(r.exitCode, 0) << "python3-crcmod (scripts/setup.sh installs it): " << r.out;
    char expected[8];
    std::snprintf(expected, sizeof expected, "%02X%02X", packet[packet.size() - 2], packet[packet.size() - 1]);
    EXPECT_EQ(r.out.substr(0, 4), expected);
}

TEST(NetPacket, LayoutsAndLengths) {
    // TERVIX: length = payload + 2, 20-byte header; TERVIXFD: length = payload, 18-byte header.
    const NetBytes t = Answer(NetFamily::Tervix, 10);
    ASSERT_EQ(t.size(), 32u);
    EXPECT_EQ(t[0], 0xAA);
    EXPECT_EQ(t[18] << 8 | t[19], 12);
    EXPECT_EQ(Crc16Modbus(t.data(), 30), t[30] << 8 | t[31]);
    const NetBytes f = Answer(NetFamily::TervixFd, 10);
    ASSERT_EQ(f.size(), 30u);
    EXPECT_EQ(f[16] << 8 | f[17], 10);
    EXPECT_EQ(Crc16Modbus(f.data(), 28), f[28] << 8 | f[29]);

    TervixNetPacket tp(1);
    ASSERT_EQ(tp.Parse(t.data(), t.size()), NetParseOk);
    EXPECT_EQ(tp.payload.size(), 10u);
    EXPECT_EQ(tp.magic, 0xAA);
    TervixFdNetPacket fp(1);
    ASSERT_EQ(fp.Parse(f.data(), f.size()), NetParseOk);
    EXPECT_EQ(fp.payload.size(), 10u);
    EXPECT_NE(fp.tick, 0u);
}

TEST(NetPacket, ParseResults) {
    const NetBytes t = Answer(NetFamily::Tervix, 4);
    const NetBytes f = Answer(NetFamily::TervixFd, 4);
    auto tervix = [](NetBytes b, int dir = 1) {
        TervixNetPacket p(dir);
        return p.Parse(b.data(), b.size());
    };
    auto fd = [](NetBytes b, int dir = 1) {
        TervixFdNetPacket p(dir);
        return p.Parse(b.data(), b.size());
    };
    NetBytes badMagic = t, badCrc = t, longField = t, fdLong = f, fdMagic = f;
    badMagic[0] = 0x12;
    badCrc[21] ^= 1;
    // The CRC is not recomputed and the packet has only 26 bytes, yet a bad length is expected, so
    // the range check has to come before the size and CRC checks. The largest valid value is 1024
    // + 2 = 1026 here and 1024 for TERVIXFD.
    longField[18] = 0x04, longField[19] = 0x03;  // 1027: beyond one packet
    fdLong[16] = 0x04, fdLong[17] = 0x01;        // 1025
    fdMagic[0] = 0xAA;
    EXPECT_EQ(tervix({}), NetParseNoBytes);
    // The smallest packet is 20 + 2 = 22 bytes, one more than this.
    EXPECT_EQ(tervix(NetBytes(t.begin(), t.begin() + 21)), NetParseShort);
    EXPECT_EQ(tervix(t, 0), NetParseNotAnswer);
    EXPECT_EQ(tervix(badMagic), NetParseBadMagic);
    EXPECT_EQ(tervix(badCrc), NetParseBadCrc);
    EXPECT_EQ(tervix(longField), NetParseBadLength);
    EXPECT_EQ(tervix(NetBytes(t.begin(), t.end() - 1)), NetParseShort);
    EXPECT_EQ(fd(NetBytes(f.begin(), f.begin() + 19)), NetParseShort);
    EXPECT_EQ(fd(fdMagic), NetParseBadMagic);
    EXPECT_EQ(fd(fdLong), NetParseBadLength);
    EXPECT_EQ(fd(f, 0), NetParseNotAnswer);
}

TEST(NetPacket, CuttingReassemblyBuffers) {
    const NetBytes p = Answer(NetFamily::Tervix, 6);
    struct Case {
        const char* name;
        NetBytes buffer;
        size_t packets;
        size_t kept;
    };
    NetBytes withTail = p;
    withTail.insert(withTail.end(), p.begin(), p.begin() + 5);
    NetBytes junkFirst = {0x01, 0x02, 0x03};
    junkFirst.insert(junkFirst.end(), p.begin(), p.end());
    NetBytes two = p;
    two.insert(two.end(), p.begin(), p.end());
    // Junk ending in the magic byte whose length field (read from inside the
    // packet behind it) claims 256 bytes.
    NetBytes plausibleJunk = {0x13, 0x37, 0x55};
    // Index 1 is what makes the junk plausible. Counted from the 0x55, the length field falls on
    // bytes 17 and 18 of this packet, the low index byte 1 and the high length byte 0, which reads
    // as 0x0100 = 256. The cutter must not wait for that many bytes while a whole packet lies
    // behind.
    const NetBytes p1 = Answer(NetFamily::Tervix, 6, 3, 1);
    plausibleJunk.insert(plausibleJunk.end(), p1.begin(), p1.end());
    const Case cases[] = {
        {"complete then 5 bytes of the next", withTail, 1, 5},
        {"junk with a plausible length, then a packet", plausibleJunk, 1, 0},
        {"3 junk bytes then a packet", junkFirst, 1, 0},
        {"21 bytes wait", NetBytes(p.begin(), p.begin() + 21), 0, 21},
        {"two packets", two, 2, 0},
    };
    // Each case is copied because the cutter removes what it has consumed from the buffer, and the
    // table is const.
    for (auto c : cases) {
        size_t n = 0;
        CutNetPackets(NetFamily::Tervix, c.buffer, [&](const NetPacketRecord&) { ++n; });
        EXPECT_EQ(n, c.packets) << c.name;
        EXPECT_EQ(c.buffer.size(), c.kept) << c.name;
    }
    // An answer of the other family is skipped byte by byte and never parses.
    NetBytes tervixInFd = p;
    size_t n = 0;
    CutNetPackets(NetFamily::TervixFd, tervixInFd, [&](const NetPacketRecord&) { ++n; });
    EXPECT_EQ(n, 0u);
    // A rest shorter than 20 bytes, the smallest TERVIXFD packet, may stay in the buffer to wait
    // for more.
    EXPECT_LT(tervixInFd.size(), 20u);
}
