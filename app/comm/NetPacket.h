#pragma once
// The packets of the two UDP network protocols. Both families hold the same
// record in memory; only their byte layouts differ:
//   TERVIX:   magic cmd sub seq last status mac[6] number count index length payload crc
//             (length = payload + 2; 0x55 towards the device, 0xAA back)
//   TERVIXFD: magic mac[6] cmd sub seq last status count index length payload crc
//             (length = payload; 0x55 both ways)
// 16-bit fields and the CRC-16/MODBUS are big-endian.
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using NetBytes = std::vector<std::uint8_t>;

enum class NetFamily { Tervix, TervixFd };

constexpr int kNetMaxPayload = 1024;
constexpr int kTervixHeaderSize = 20;
constexpr int kTervixFdHeaderSize = 18;
constexpr std::uint8_t kNetMagicRequest = 0x55;
constexpr std::uint8_t kTervixMagicAnswer = 0xAA;

// Results of Parse.
enum NetParseResult : int {
    NetParseOk = 1,
    NetParseNoBytes = 2,
    NetParseShort = 3,      // not yet complete
    NetParseBadMagic = 4,
    NetParseBadCrc = 5,
    NetParseNotAnswer = 6,  // the packet object is a request
    NetParseBadLength = 7,  // the length field is beyond what one packet can carry
};

struct NetPacketRecord {
    std::uint32_t tick = 0;     // ms tick: stamped when built and when parsed
    int direction = 0;          // 0 request, 1 answer
    std::uint8_t magic = kNetMagicRequest;
    std::uint8_t cmd = 0;
    std::uint8_t sub = 0;
    std::uint8_t seq = 0;
    std::uint8_t last = 0;
    std::uint8_t status = 0;
    std::uint8_t mac[6] = {};
    std::uint16_t number = 0;   // TERVIX only
    std::uint16_t count = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
    NetBytes payload;

    // Header setters refuse (0) on an answer.
    int SetCmd(std::uint8_t c, std::uint8_t s, std::uint8_t q);
};

class TervixNetPacket : public NetPacketRecord {
public:
    explicit TervixNetPacket(int dir = 0);
    explicit TervixNetPacket(const NetPacketRecord& r) : NetPacketRecord(r) {}
    // Header, payload and CRC into out; stamps tick. 0 for an answer.
    int Build(NetBytes& out);
    // NetParseResult; on NetParseOk the fields, the payload and tick are set.
    int Parse(const std::uint8_t* data, size_t size);
    // Bytes the packet at data takes on the wire once parsed.
    static size_t WireSize(const NetPacketRecord& r) { return r.length + size_t{20}; }
};

class TervixFdNetPacket : public NetPacketRecord {
public:
    explicit TervixFdNetPacket(int dir = 0);
    explicit TervixFdNetPacket(const NetPacketRecord& r) : NetPacketRecord(r) {}
    int Build(NetBytes& out);
    int Parse(const std::uint8_t* data, size_t size);
    static size_t WireSize(const NetPacketRecord& r) { return r.length + size_t{20}; }
};

// Family-neutral forms used by the session layer.
int BuildNetPacket(NetFamily family, NetPacketRecord& packet, NetBytes& out);
// Parses one answer at data; on NetParseOk `consumed` is its wire size.
int ParseNetPacket(NetFamily family, const std::uint8_t* data, size_t size, NetPacketRecord& out, size_t& consumed);

// Cuts the complete packets from the front of a reassembly buffer: every
// parsed packet goes to onPacket, bytes that do not start a packet are skipped
// one at a time, and an incomplete packet at the end stays for the next datagram.
template <typename Fn>
void CutNetPackets(NetFamily family, NetBytes& buffer, Fn&& onPacket) {
    const size_t minimum = family == NetFamily::Tervix ? 22 : 20;
    if (buffer.size() < minimum) return;
    size_t p = 0;
    while (p < buffer.size()) {
        NetPacketRecord packet;
        packet.direction = 1;
        size_t used = 0;
        const int r = ParseNetPacket(family, buffer.data() + p, buffer.size() - p, packet, used);
        if (r == NetParseOk) {
            p += used;
            onPacket(packet);
        } else if (r == NetParseShort) {
            // A fragment waits for the rest of its packet, unless a complete
            // packet already follows: then the bytes before it were junk whose
            // length field only looked plausible, and waiting would hold up
            // every later answer of this sender.
            size_t q = p + 1;
            for (; q < buffer.size(); ++q) {
                NetPacketRecord probe;
                probe.direction = 1;
                size_t probeUsed = 0;
                if (ParseNetPacket(family, buffer.data() + q, buffer.size() - q, probe, probeUsed) == NetParseOk) break;
            }
            if (q >= buffer.size()) break;
            p = q;
        } else {
            ++p;
        }
    }
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(p));
}
