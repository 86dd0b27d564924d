/*
 * Turns packet records into the byte layouts of the two UDP protocols and back. Building writes
 * the header field by field, adds the payload and closes with a CRC over all bytes before it.
 * Parsing checks size, direction, magic, length and CRC in that order and fills the record only
 * once all have passed. The two family-neutral functions at the end pick the packet class, run it
 * on a temporary object and hand back the results.
 */
#include "app/comm/NetPacket.h"

#include "app/comm/NetSession.h"
#include "foundation/Crc16.h"

namespace {

void Put16(NetBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void AppendPayloadAndCrc(NetBytes& out, const NetBytes& payload) {
    out.insert(out.end(), payload.begin(), payload.end());
    // The CRC runs from the first byte of out, so out must hold this packet alone; both Build
    // methods clear it first.
    Put16(out, Crc16Modbus(out.data(), static_cast<int>(out.size())));
}

// Reads two bytes past the covered range, so the caller must first have checked that they arrived.
bool CrcMatches(const std::uint8_t* data, size_t covered) {
    return Crc16Modbus(data, static_cast<int>(covered)) == Get16(data + covered);
}

}  // namespace

int NetPacketRecord::SetCmd(std::uint8_t c, std::uint8_t s, std::uint8_t q) {
    if (direction != 0) return 0;
    cmd = c;
    sub = s;
    seq = q;
    return 1;
}

TervixNetPacket::TervixNetPacket(int dir) {
    direction = dir;
    magic = dir == 0 ? kNetMagicRequest : kTervixMagicAnswer;
    payload.reserve(kNetMaxPayload);
}

int TervixNetPacket::Build(NetBytes& out) {
    if (direction != 0) return 0;
    out.clear();
    out.reserve(kTervixHeaderSize + payload.size() + 2);
    out.push_back(magic);
    out.push_back(cmd);
    out.push_back(sub);
    out.push_back(seq);
    out.push_back(last);
    out.push_back(status);
    out.insert(out.end(), mac, mac + 6);
    Put16(out, number);
    Put16(out, count);
    Put16(out, index);
    // Sent as stored, not worked out from payload: a 10-byte payload needs 12 here.
    Put16(out, length);
    AppendPayloadAndCrc(out, payload);
    tick = NetTickMs();
    return 1;
}

int TervixNetPacket::Parse(const std::uint8_t* data, size_t size) {
    if (!data || size == 0) return NetParseNoBytes;
    if (size < 22) return NetParseShort;
    if (direction != 1) return NetParseNotAnswer;
    if (data[0] != kTervixMagicAnswer && data[0] != kNetMagicRequest) return NetParseBadMagic;
    const std::uint16_t len = Get16(data + 18);
    // length counts the payload and its own two bytes; one packet carries at most 1024.
    if (len < 2 || len > kNetMaxPayload + 2) return NetParseBadLength;
    // The length field sits at offset 18 and counts itself: 12 means a 10-byte payload, the CRC at
    // offset 30 and 32 bytes in all. NetParseShort lets CutNetPackets wait for the rest.
    if (size < len + size_t{20}) return NetParseShort;
    if (!CrcMatches(data, 18 + size_t{len})) return NetParseBadCrc;
    magic = data[0];
    cmd = data[1];
    sub = data[2];
    seq = data[3];
    last = data[4];
    status = data[5];
    std::copy(data + 6, data + 12, mac);
    number = Get16(data + 12);
    count = Get16(data + 14);
    index = Get16(data + 16);
    length = len;
    payload.assign(data + 20, data + 20 + (len - 2));
    tick = NetTickMs();
    return NetParseOk;
}

TervixFdNetPacket::TervixFdNetPacket(int dir) {
    direction = dir;
    magic = kNetMagicRequest;
    payload.reserve(kNetMaxPayload);
}

int TervixFdNetPacket::Build(NetBytes& out) {
    if (direction != 0) return 0;
    out.clear();
    out.reserve(kTervixFdHeaderSize + payload.size() + 2);
    out.push_back(magic);
    out.insert(out.end(), mac, mac + 6);
    out.push_back(cmd);
    out.push_back(sub);
    out.push_back(seq);
    out.push_back(last);
    out.push_back(status);
    Put16(out, count);
    Put16(out, index);
    Put16(out, length);
    AppendPayloadAndCrc(out, payload);
    tick = NetTickMs();
    return 1;
}

int TervixFdNetPacket::Parse(const std::uint8_t* data, size_t size) {
    if (!data || size == 0) return NetParseNoBytes;
    if (size < 20) return NetParseShort;
    if (direction != 1) return NetParseNotAnswer;
    if (data[0] != kNetMagicRequest) return NetParseBadMagic;
    const std::uint16_t len = Get16(data + 16);
    // Zero is valid here and means an empty payload. Checked before completeness, so that junk
    // with an impossible length is skipped instead of waited for.
    if (len > kNetMaxPayload) return NetParseBadLength;
    if (size < len + size_t{20}) return NetParseShort;
    if (!CrcMatches(data, 18 + size_t{len})) return NetParseBadCrc;
    magic = data[0];
    std::copy(data + 1, data + 7, mac);
    cmd = data[7];
    sub = data[8];
    seq = data[9];
    last = data[10];
    status = data[11];
    count = Get16(data + 12);
    index = Get16(data + 14);
    length = len;
    payload.assign(data + 18, data + 18 + len);
    tick = NetTickMs();
    return NetParseOk;
}

namespace {

template <typename Packet>
int BuildAs(NetPacketRecord& packet, NetBytes& out) {
    Packet p(packet);
    const int r = p.Build(out);
    // The build ran on a copy, so its stamp is carried back: TellEnd counts a request as
    // unanswered only if its tick is not 0.
    packet.tick = p.tick;
    return r;
}

template <typename Packet>
int ParseAs(const std::uint8_t* data, size_t size, NetPacketRecord& out, size_t& consumed) {
    Packet p(1);
    const int r = p.Parse(data, size);
    if (r == NetParseOk) {
        // A 10-byte payload gives 32 for TERVIX, whose length is then 12, and 30 for TERVIXFD,
        // whose length is 10.
        consumed = Packet::WireSize(p);
        out = std::move(p);
    }
    return r;
}

}  // namespace

int BuildNetPacket(NetFamily family, NetPacketRecord& packet, NetBytes& out) {
    return family == NetFamily::Tervix ? BuildAs<TervixNetPacket>(packet, out) : BuildAs<TervixFdNetPacket>(packet, out);
}

int ParseNetPacket(NetFamily family, const std::uint8_t* data, size_t size, NetPacketRecord& out, size_t& consumed) {
    return family == NetFamily::Tervix ? ParseAs<TervixNetPacket>(data, size, out, consumed)
                                       : ParseAs<TervixFdNetPacket>(data, size, out, consumed);
}
