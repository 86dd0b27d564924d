/*
 * Speaks the client side of MQTT 3.1.1 over an IotNetwork, sharing one read buffer, one write
 * buffer and a state field that tells which operation runs. Control goes from init through connect
 * to the idle state, from which publishing, subscribing and yielding start. No receiving thread is
 * started here: packets are read inside yield and while a call waits for the broker's answer, so
 * message handlers run on the calling thread. A lost link ends in HandleDisconnect; with automatic
 * reconnect on, later yields make the attempts at growing intervals.
 */
#include "skyconf/MqttClient.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

enum PacketType : int {
    kConnect = 1,
    kConnack = 2,
    kPublish = 3,
    kPuback = 4,
    kPubrec = 5,
    kPubrel = 6,
    kPubcomp = 7,
    kSubscribe = 8,
    kSuback = 9,
    kUnsubscribe = 10,
    kUnsuback = 11,
    kPingreq = 12,
    kPingresp = 13,
    kDisconnect = 14,
};

// The waits double from 1000 ms: 1000, 2000, 4000 and so on up to 128000. After the eighth failed
// attempt the next wait would be 256000, and the client gives up.
constexpr std::uint32_t kMaxReconnectWaitMs = 128000;
constexpr std::uint32_t kFirstReconnectWaitMs = 1000;

// Depends on the numeric order of the states: a state added between these two counts as connected.
bool IsConnectedState(int state) { return state >= kMqttConnectedIdle && state <= kMqttWaitForHandlers; }

// ReadPacket turns a time-out before the first byte into success, so a read time-out seen here
// means that a packet broke off midway.
bool IsLinkError(int rc) {
    return rc == kNetReadError || rc == kNetReadTimeout || rc == kNetWriteError || rc == kNetWriteTimeout;
}

// Builds one packet in the client's write buffer: the variable part first, the
// fixed header in front of it once its length is known.
class PacketWriter {
public:
    // Borrows the client's write buffer, so a packet must be sent before the next writer starts.
    explicit PacketWriter(MqttClient* c) : buf_(c->writeBuffer.get()), cap_(c->writeBufferSize) {}

    void U8(std::uint8_t v) {
        if (Room(1)) buf_[kHeaderRoom + len_++] = v;
    }
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v & 0xFF));
    }
    void Bytes(const void* data, std::size_t n) {
        // An empty payload may come with a null pointer, which must not reach memcpy.
        if (n && Room(n)) {
            std::memcpy(buf_ + kHeaderRoom + len_, data, n);
            len_ += n;
        }
    }
    void Text(const char* data, std::size_t n) {
        // MQTT puts a 16-bit length before each text. A longer one fails the whole packet instead
        // of being cut.
        if (n > 0xFFFF) {
            overflow_ = true;
            return;
        }
        U16(static_cast<std::uint16_t>(n));
        Bytes(data, n);
    }
    void Text(const std::string& s) { Text(s.data(), s.size()); }

    // Prepends the fixed header; false when the packet does not fit the buffer.
    bool Finish(std::uint8_t firstByte, const std::uint8_t** data, std::size_t* length) {
        if (overflow_) return false;
        std::uint8_t rl[4];
        std::size_t n = 0;
        std::size_t rem = len_;
        // The remaining length goes out in groups of 7 bits, lowest first, the top bit meaning
        // that more follow. For 321 bytes: 321 % 128 = 65 gives 0xC1, then 321 / 128 = 2 gives
        // 0x02.
        do {
            std::uint8_t b = rem % 128;
            rem /= 128;
            if (rem) b |= 0x80;
            rl[n++] = b;
        } while (rem && n < 4);
        // What is left after four groups cannot be expressed in MQTT; the limit is 268435455
        // bytes.
        if (rem) return false;
        // The header is set right against the body, so one write can send both. With two length
        // bytes it starts at offset 2 and the body at 5.
        std::uint8_t* start = buf_ + kHeaderRoom - 1 - n;
        start[0] = firstByte;
        std::memcpy(start + 1, rl, n);
        *data = start;
        *length = 1 + n + len_;
        return true;
    }

private:
    // One type byte and at most four length bytes.
    static constexpr std::size_t kHeaderRoom = 5;
    bool Room(std::size_t n) {
        // The flag is never taken back: after one part did not fit, later smaller parts are not
        // added either, and Finish refuses the packet.
        if (kHeaderRoom + len_ + n > cap_) overflow_ = true;
        return !overflow_;
    }
    std::uint8_t* buf_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool overflow_ = false;
};

// Size is checked before anything is written, so a packet that is too long leaves the connection
// in step.
int SendPacket(MqttClient* c, PacketWriter& w, std::uint8_t firstByte, const IotTimer& timer) {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    if (!w.Finish(firstByte, &data, &length)) return kMqttTxTooLong;
    if (!c->network) return kMqttNotConnected;
    return c->network->Write(data, length, timer);
}

// For packets without a body: a ping request goes out as 0xC0 0x00.
int SendSimple(MqttClient* c, std::uint8_t firstByte, const IotTimer& timer) {
    PacketWriter w(c);
    return SendPacket(c, w, firstByte, timer);
}

// Identifiers run from 1 to 65535 and then start at 1 again. 0 is skipped because MQTT forbids it
// and WaitFor takes it to mean no particular identifier.
std::uint16_t NextPacketId(MqttClient* c) {
    std::uint16_t id = c->nextPacketId;
    c->nextPacketId = c->nextPacketId == 0xFFFF ? 1 : static_cast<std::uint16_t>(c->nextPacketId + 1);
    return id;
}

// Reads one packet into the read buffer. 0 with *type 0 when none started before
// the timer expired; a packet too long for the buffer is read off and dropped.
int ReadPacket(MqttClient* c, const IotTimer& timer, int* type, std::size_t* length) {
    *type = 0;
    *length = 0;
    if (!c->network) return kMqttNotConnected;
    std::uint8_t* buf = c->readBuffer.get();
    int rc = c->network->Read(buf, 1, timer);
    // Only the first byte may fail to come without harm, since no packet has been started yet.
    if (rc == kNetReadTimeout || rc == kNetTlsNothingRead) return kMqttSuccess;
    if (rc != 0) return rc;

    // Once a packet has begun it gets its own time limit. A caller's short timer must not cut it
    // in half, or the next read would start in the middle of it.
    IotTimer packetTimer = IotTimer::FromMs(c->packetTimeoutMs);
    std::size_t remaining = 0;
    std::size_t multiplier = 1;
    std::size_t n = 0;
    std::uint8_t b = 0;
    do {
        // The fourth length byte still announced another one, which MQTT does not allow.
        if (n == 4) return kMqttBadRemainingLength;
        rc = c->network->Read(&b, 1, packetTimer);
        if (rc != 0) return rc;
        // The length bytes are stored too, because BodyOffset walks over them later.
        buf[1 + n] = b;
        // Reverses the encoding in PacketWriter: 0xC1 0x02 gives 65 + 2 * 128 = 321.
        remaining += (b & 0x7F) * multiplier;
        multiplier *= 128;
        ++n;
    } while (b & 0x80);
    std::size_t headerLength = 1 + n;

    if (headerLength + remaining > c->readBufferSize) {
        // Read the whole packet off the connection so the next one starts in step.
        while (remaining > 0) {
            // The parts overwrite one another and the header in the buffer, so the type stays 0
            // and nothing may be parsed from it.
            std::size_t part = remaining < c->readBufferSize ? remaining : c->readBufferSize;
            rc = c->network->Read(buf, part, packetTimer);
            if (rc != 0) return rc;
            remaining -= part;
        }
        return kMqttRxTooLong;
    }
    if (remaining > 0) {
        rc = c->network->Read(buf + headerLength, remaining, packetTimer);
        if (rc != 0) return rc;
    }
    *type = buf[0] >> 4;
    *length = headerLength + remaining;
    return kMqttSuccess;
}

// Offset of the variable header in the read buffer.
std::size_t BodyOffset(const MqttClient* c) {
    // Counts the length bytes by their top bits. With 0xC1 0x02 after the type byte the body
    // starts at offset 3, with a single length byte at 2.
    std::size_t i = 1;
    while (i < 5 && (c->readBuffer[i] & 0x80)) ++i;
    return i + 1;
}

// Hands the message to every slot whose filter matches, not just the first. Topic and payload
// point into the read buffer and hold only until the next packet is read; the topic has no
// terminating zero.
int Deliver(MqttClient* c, const char* topic, std::uint16_t topicLength, MqttPublishParams* params) {
    int previous = c->state;
    // This state lets RunOperation accept a call made from inside a handler.
    c->state = kMqttWaitForHandlers;
    for (auto& slot : c->slots) {
        if (slot.filter.empty() || !slot.handler) continue;
        if (qvx_iot_mqtt_topic_matches(slot.filter.data(), slot.filter.size(), topic, topicLength))
            slot.handler(c, topic, topicLength, params, slot.context);
    }
    // A handler may have changed the state for good, for instance by disconnecting. Putting the
    // previous one back would make a closed client look connected.
    if (c->state != kMqttWaitForHandlers) return kMqttStateChanged;
    c->state = previous;
    return kMqttSuccess;
}

// Takes the packet apart in the order flags, topic, identifier, payload, checking each length
// against the packet's end before reading on. A first byte of 0x32 means QoS 1, no duplicate, not
// retained.
int HandlePublish(MqttClient* c, std::size_t length) {
    const std::uint8_t* buf = c->readBuffer.get();
    std::size_t pos = BodyOffset(c);
    MqttPublishParams params;
    params.qos = (buf[0] >> 1) & 3;
    params.duplicate = (buf[0] >> 3) & 1;
    params.retain = buf[0] & 1;
    // QoS 2 needs a longer exchange that this client does not carry out.
    if (params.qos > 1 || pos + 2 > length) return kMqttFailure;
    std::uint16_t topicLength = static_cast<std::uint16_t>((buf[pos] << 8) | buf[pos + 1]);
    pos += 2;
    if (pos + topicLength > length) return kMqttFailure;
    const char* topic = reinterpret_cast<const char*>(buf + pos);
    pos += topicLength;
    if (params.qos > 0) {
        if (pos + 2 > length) return kMqttFailure;
        params.packetId = static_cast<std::uint16_t>((buf[pos] << 8) | buf[pos + 1]);
        pos += 2;
    }
    params.payload = buf + pos;
    // Whatever follows is payload; a length of 0 is valid.
    params.payloadLength = static_cast<std::uint32_t>(length - pos);

    if (params.qos == 1) {
        // Acknowledge before the handlers run, so a slow handler never holds the ack back.
        PacketWriter w(c);
        // The write buffer is free even if a publish or subscribe is waiting: its packet was
        // written out before the wait began.
        w.U16(params.packetId);
        int rc = SendPacket(c, w, kPuback << 4, IotTimer::FromMs(c->packetTimeoutMs));
        if (rc != 0) return rc;
    }
    return Deliver(c, topic, topicLength, &params);
}

// One step of receiving: reads a packet (if one comes before the timer expires)
// and acts on it. *type tells what was read (0 nothing).
int Cycle(MqttClient* c, const IotTimer& timer, int* type) {
    std::size_t length = 0;
    int rc = ReadPacket(c, timer, type, &length);
    if (rc != 0) return rc;
    // Acknowledgements need no action here; WaitFor recognises the one it wants by *type and by
    // the read buffer, which still holds the packet.
    switch (*type) {
    case 0:
    case kConnack:
    case kPuback:
    case kPubrec:
    case kPubcomp:
    case kSuback:
    case kUnsuback:
        return kMqttSuccess;
    case kPublish:
        return HandlePublish(c, length);
    case kPingresp:
        // The answer allows the next ping and starts a new full keep-alive period.
        c->pingOutstanding = false;
        c->keepAliveTimer.CountdownSec(c->keepAliveSec);
        return kMqttSuccess;
    default:
        // The remaining types are ones a broker has no business sending to a client.
        return kMqttUnexpectedPacket;
    }
}

// The first reconnect attempt is due in a second.
void StartReconnecting(MqttClient* c) {
    c->state = kMqttReconnectPending;
    c->reconnectWaitMs = kFirstReconnectWaitMs;
    c->reconnectTimer.CountdownMs(kFirstReconnectWaitMs);
}

// The link broke, wherever the client noticed it (a yield, a publish or a
// subscription waiting for the broker's answer): with automatic reconnect on,
// it is tried again as from a yield. In a reconnect attempt it is that
// attempt's failure, and the attempt's back-off goes on.
int HandleDisconnect(MqttClient* c) {
    // The DISCONNECT packet is a courtesy on a link that may be dead already, so its result is
    // ignored.
    if (IsConnectedState(c->state)) {
        c->state = kMqttDisconnecting;
        SendSimple(c, kDisconnect << 4, IotTimer::FromMs(c->commandTimeoutMs));
    }
    if (c->network) c->network->Disconnect();
    c->state = kMqttDisconnectedError;
    // The state is settled before the callback runs, and autoReconnect is read after it, so the
    // callback can still switch reconnecting on or off.
    if (c->onDisconnect) c->onDisconnect(c, c->disconnectContext);
    if (c->autoReconnect && !c->attempting) StartReconnecting(c);
    return kMqttNotConnected;
}

// Receive cycles until a packet of `type` (and, when given, that packet
// identifier) has been read. A broken link ends as a lost connection when
// `lostIsDisconnect`, else with the link's code.
int WaitFor(MqttClient* c, int type, std::uint16_t packetId, const IotTimer& timer, bool lostIsDisconnect) {
    // Messages that arrive meanwhile are delivered as usual. Codes that do not concern the link,
    // such as kMqttRxTooLong, do not end the wait. The timer is tested after a cycle, so at least
    // one read is tried.
    for (;;) {
        int got = 0;
        int rc = Cycle(c, timer, &got);
        if (IsLinkError(rc) || rc == kMqttNotConnected)
            return lostIsDisconnect ? HandleDisconnect(c) : rc;
        if (rc == kMqttSuccess && got == type) {
            if (packetId == 0) return kMqttSuccess;
            std::size_t pos = BodyOffset(c);
            // The acknowledgements waited for with an identifier carry it in the first two bytes
            // of their body.
            std::uint16_t id = static_cast<std::uint16_t>((c->readBuffer[pos] << 8) | c->readBuffer[pos + 1]);
            if (id == packetId) return kMqttSuccess;  // an ack of an older, timed-out request is skipped
        } else if (rc == kMqttStateChanged) {
            return rc;
        }
        if (timer.Expired()) return kMqttAckTimeout;
    }
}

// Sends a ping when the period has run out and treats a second period without an answer as a lost
// link. With 60 seconds, a ping goes out after 60 and the link is given up after about 120. Other
// traffic does not restart the timer, and a period of 0 turns the check off.
int KeepAlive(MqttClient* c) {
    if (c->keepAliveSec == 0 || !c->keepAliveTimer.Expired()) return kMqttSuccess;
    if (c->pingOutstanding) return kMqttNotConnected;
    int rc = SendSimple(c, kPingreq << 4, IotTimer::FromMs(c->commandTimeoutMs));
    // Callers act on kMqttNotConnected, so each cause of a failed ping is reported as that.
    if (rc != 0) return kMqttNotConnected;
    c->pingOutstanding = true;
    c->keepAliveTimer.CountdownSec(c->keepAliveSec);
    return kMqttSuccess;
}

// One timer covers both sending and waiting for the answer. Slots are not touched, so subscribe
// and resubscribe can share this.
int SubscribeOne(MqttClient* c, const std::string& filter, const IotTimer& timer) {
    std::uint16_t id = NextPacketId(c);
    PacketWriter w(c);
    w.U16(id);
    w.Text(filter);
    // The highest QoS asked for is 1, matching what HandlePublish accepts.
    w.U8(1);
    // MQTT prescribes the low bits 0010 for this packet, giving 0x82.
    int rc = SendPacket(c, w, (kSubscribe << 4) | 0x02, timer);
    if (rc != 0) return rc;
    rc = WaitFor(c, kSuback, id, timer, true);
    if (rc != 0) return rc;
    // A refused subscription (0x80) must not pass for an accepted one.
    std::size_t pos = BodyOffset(c);
    // The broker's verdict follows the two identifier bytes.
    if (c->readBuffer[pos + 2] == 0x80) return kMqttFailure;
    return kMqttSuccess;
}

// A free slot takes the filter; false when none is free.
bool TakeSlot(MqttClient* c, const std::string& filter, MqttMessageHandler handler, void* context) {
    // An empty filter marks a slot as free, which is why callers refuse empty topics.
    for (auto& slot : c->slots) {
        if (!slot.filter.empty()) continue;
        slot.filter = filter;
        slot.qos = 1;
        slot.handler = handler;
        slot.context = context;
        return true;
    }
    return false;
}

void FreeSlots(MqttClient* c, const char* filter) {
    for (auto& slot : c->slots)
        if (slot.filter == filter) slot = MqttSubscription{};
}

// Runs an operation in `running` state and puts the state back afterwards.
template <typename F>
int RunOperation(MqttClient* c, int running, F&& body) {
    // Starts only from idle or from inside a message handler. In a handler the state returns to
    // kMqttWaitForHandlers afterwards, which Deliver expects to find.
    if (!IsConnectedState(c->state)) return kMqttNotConnected;
    if (c->state != kMqttConnectedIdle && c->state != kMqttWaitForHandlers) return kMqttBusy;
    int previous = c->state;
    c->state = running;
    int rc = body();
    if (rc == kMqttNotConnected && !IsConnectedState(c->state)) return rc;  // the link was lost meanwhile
    // A handler run during the wait moved the state on; its choice stands.
    if (c->state != running) return kMqttStateChanged;
    c->state = previous;
    return rc;
}

// Makes at most one attempt per call, and only once the wait is over. Each failure doubles the
// wait before the next.
int HandleReconnect(MqttClient* c) {
    if (!c->reconnectTimer.Expired()) return kMqttReconnectInProgress;
    if (c->onReconnecting) c->onReconnecting(c, c->reconnectingContext);
    int rc = qvx_iot_mqtt_attempt_reconnect(c);
    if (rc == kMqttReconnected) {
        if (c->onReconnected) c->onReconnected(c, c->reconnectedContext);
        // The attempt leaves the client idle, but the yield that called this is still running.
        c->state = kMqttYieldInProgress;
        return kMqttReconnected;
    }
    c->reconnectWaitMs *= 2;
    if (c->reconnectWaitMs > kMaxReconnectWaitMs) return kMqttReconnectGaveUp;
    c->reconnectTimer.CountdownMs(c->reconnectWaitMs);
    return kMqttReconnectInProgress;
}

}  // namespace

MqttClient::MqttClient()
    : writeBuffer(new std::uint8_t[kMqttBufferSize]()), readBuffer(new std::uint8_t[kMqttBufferSize]()) {}

MqttClient::~MqttClient() = default;

// Walks filter and topic together. A plus sign takes everything up to the next slash, possibly
// nothing, so "a/+/c" matches "a/b/c".
bool qvx_iot_mqtt_topic_matches(const char* filter, std::size_t filterLength, const char* topic,
                                std::size_t topicLength) {
    std::size_t f = 0, t = 0;
    while (f < filterLength) {
        if (filter[f] == '#') return true;  // the remaining levels, the parent included
        if (filter[f] == '+') {
            while (t < topicLength && topic[t] != '/') ++t;
            ++f;
        } else {
            if (t >= topicLength || topic[t] != filter[f]) {
                // "a/#" also matches "a"
                return t == topicLength && f + 2 == filterLength && filter[f] == '/' && filter[f + 1] == '#';
            }
            ++f;
            ++t;
        }
    }
    // Topic text left over means no match: "a/b" does not match "a/b/c".
    return t == topicLength;
}

// Resets the client to a fresh start, dropping subscriptions, stored connect parameters and an
// existing link. It opens no connection; qvx_iot_mqtt_connect does that.
int qvx_iot_mqtt_init(MqttClient* c, const MqttInitParams* p) {
    if (!c || !p || p->host.empty() || p->port == 0) {
        if (c) c->state = kMqttInvalid;
        return kMqttNullArgument;
    }
    for (auto& slot : c->slots) slot = MqttSubscription{};
    c->packetTimeoutMs = p->packetTimeoutMs;
    c->commandTimeoutMs = p->commandTimeoutMs;
    c->onDisconnect = p->onDisconnect;
    c->disconnectContext = p->disconnectContext;
    c->onReconnecting = p->onReconnecting;
    c->reconnectingContext = p->reconnectingContext;
    c->onReconnected = p->onReconnected;
    c->reconnectedContext = p->reconnectedContext;
    c->writeBufferSize = kMqttBufferSize;
    c->readBufferSize = kMqttBufferSize;
    c->nextPacketId = 1;
    c->connectParams = MqttConnectParams{};
    c->pingOutstanding = false;
    c->autoReconnect = p->autoReconnect;
    c->reconnectWaitMs = 0;
    // An earlier connection must be closed before its object is replaced.
    if (c->network) c->network->Disconnect();
    c->network = MakeTcpNetwork(p->host, p->port, p->networkTimeoutMs);
    c->keepAliveTimer.Clear();
    c->reconnectTimer.Clear();
    c->state = kMqttInitialised;
    return kMqttSuccess;
}

// Opens the link, sends CONNECT and waits for the broker's verdict. Null params reuse the stored
// ones, which is how a reconnect repeats the last login.
int qvx_iot_mqtt_connect(MqttClient* c, const MqttConnectParams* params) {
    if (!c || !c->network) return kMqttNullArgument;
    if (c->state != kMqttInitialised && c->state != kMqttDisconnectedError && c->state != kMqttDisconnectedManually &&
        c->state != kMqttReconnectPending)
        return kMqttAlreadyConnected;
    c->state = kMqttConnecting;
    if (params) c->connectParams = *params;
    const MqttConnectParams& p = c->connectParams;

    // Each failure closes the link and leaves a state from which connecting may be tried again.
    auto fail = [c](int rc) {
        c->network->Disconnect();
        c->state = kMqttDisconnectedError;
        return rc;
    };
    if (p.protocolLevel != 4) return fail(kMqttConnackBadProtocol);
    int rc = c->network->Connect();
    if (rc != 0) return fail(rc);

    // Started after the link is up, so time spent connecting is not taken from the MQTT exchange.
    IotTimer timer = IotTimer::FromMs(c->commandTimeoutMs);
    PacketWriter w(c);
    w.Text("MQTT", 4);
    w.U8(4);
    std::uint8_t flags = 0;
    if (p.cleanSession) flags |= 0x02;
    // A retained will with QoS 1 gives 0x04 + 0x08 + 0x20 = 0x2C.
    if (p.will) flags |= 0x04 | static_cast<std::uint8_t>((p.willQos & 3) << 3) | (p.willRetain ? 0x20 : 0);
    if (!p.password.empty()) flags |= 0x40;
    if (!p.username.empty()) flags |= 0x80;
    w.U8(flags);
    w.U16(p.keepAliveSec);
    w.Text(p.clientId);
    // The broker finds these fields by the flags alone, so their presence and order must agree
    // with them: will topic, will message, user name, password.
    if (p.will) {
        w.Text(p.willTopic);
        w.Text(p.willMessage);
    }
    if (!p.username.empty()) w.Text(p.username);
    if (!p.password.empty()) w.Text(p.password);
    rc = SendPacket(c, w, kConnect << 4, timer);
    if (rc != 0) return fail(rc);
    // No connection exists yet to be lost, so a broken link comes back as a code without the
    // disconnect callback or a new reconnect cycle.
    rc = WaitFor(c, kConnack, 0, timer, false);
    if (rc != 0) return fail(rc);
    std::uint8_t code = c->readBuffer[BodyOffset(c) + 1];
    // Broker codes 1 to 5 map onto consecutive descending values: 1 gives kMqttConnackBadProtocol
    // itself, 5 gives that minus 4.
    if (code != 0) return fail(code > 5 ? kMqttConnackUnknown : kMqttConnackBadProtocol - (code - 1));

    c->pingOutstanding = false;
    c->keepAliveSec = p.keepAliveSec;
    c->keepAliveTimer.CountdownSec(c->keepAliveSec);
    c->state = kMqttConnectedIdle;
    return kMqttSuccess;
}

// With QoS 1 this returns once the broker acknowledged the message or the time ran out, and params
// receives the identifier used. With QoS 0 a successful write is all that is known.
int qvx_iot_mqtt_publish(MqttClient* c, const char* topic, std::uint16_t topicLength, MqttPublishParams* params) {
    if (!c || !topic || !params) return kMqttNullArgument;
    if (params->qos > 1) return kMqttFailure;
    return RunOperation(c, kMqttPublishInProgress, [&]() -> int {
        IotTimer timer = IotTimer::FromMs(c->commandTimeoutMs);
        if (params->qos == 1) params->packetId = NextPacketId(c);
        PacketWriter w(c);
        w.Text(topic, topicLength);
        if (params->qos == 1) w.U16(params->packetId);
        w.Bytes(params->payload, params->payloadLength);
        // A retained QoS 1 message starts with 0x30 + 0x02 + 0x01 = 0x33.
        std::uint8_t first = static_cast<std::uint8_t>((kPublish << 4) | (params->duplicate ? 0x08 : 0) |
                                                       (params->qos << 1) | (params->retain ? 1 : 0));
        int rc = SendPacket(c, w, first, timer);
        if (rc != 0 || params->qos == 0) return rc;
        return WaitFor(c, kPuback, params->packetId, timer, true);
    });
}

int qvx_iot_mqtt_subscribe(MqttClient* c, const char* topic, std::uint16_t topicLength, MqttMessageHandler handler,
                           void* context) {
    if (!c || !topic || topicLength == 0) return kMqttNullArgument;
    // The topic comes with a length and need not end in a zero, so it is copied.
    std::string filter(topic, topicLength);
    return RunOperation(c, kMqttSubscribeInProgress, [&]() -> int {
        int rc = SubscribeOne(c, filter, IotTimer::FromMs(c->commandTimeoutMs));
        if (rc != 0) return rc;
        return TakeSlot(c, filter, handler, context) ? kMqttSuccess : static_cast<int>(kMqttNoFreeSlot);
    });
}

// The topic must be zero-terminated and equal to a held filter; otherwise nothing is sent. The
// slot is freed only after the broker confirmed, so a failure keeps the handler.
int qvx_iot_mqtt_unsubscribe(MqttClient* c, const char* topic) {
    if (!c || !topic) return kMqttNullArgument;
    bool held = false;
    for (const auto& slot : c->slots) held = held || (!slot.filter.empty() && slot.filter == topic);
    if (!held) return kMqttFailure;
    return RunOperation(c, kMqttUnsubscribeInProgress, [&]() -> int {
        IotTimer timer = IotTimer::FromMs(c->commandTimeoutMs);
        std::uint16_t id = NextPacketId(c);
        PacketWriter w(c);
        w.U16(id);
        w.Text(topic, std::strlen(topic));
        int rc = SendPacket(c, w, (kUnsubscribe << 4) | 0x02, timer);
        if (rc != 0) return rc;
        rc = WaitFor(c, kUnsuback, id, timer, true);
        if (rc != 0) return rc;
        FreeSlots(c, topic);
        return static_cast<int>(kMqttSuccess);
    });
}

// Records a subscription without any traffic; the broker hears of it at the next resubscribe. A
// filter already held keeps its present handler and context.
int qvx_iot_mqtt_keep_subscription(MqttClient* c, const char* topic, std::uint16_t topicLength,
                                   MqttMessageHandler handler, void* context) {
    if (!c || !topic || topicLength == 0) return kMqttNullArgument;
    const std::string filter(topic, topicLength);
    for (const auto& slot : c->slots)
        if (slot.filter == filter) return kMqttSuccess;
    return TakeSlot(c, filter, handler, context) ? kMqttSuccess : kMqttNoFreeSlot;
}

// Frees the slot without telling the broker. Messages that still come for it find no handler, and
// a later resubscribe leaves it out.
void qvx_iot_mqtt_forget_subscription(MqttClient* c, const char* topic) {
    if (c && topic) FreeSlots(c, topic);
}

// Sends each held filter again after a reconnect and stops at the first failure. It must start
// from the idle state.
int qvx_iot_mqtt_resubscribe(MqttClient* c) {
    if (!c) return kMqttNullArgument;
    if (!IsConnectedState(c->state)) return kMqttNotConnected;
    if (c->state != kMqttConnectedIdle) return kMqttBusy;
    c->state = kMqttResubscribeInProgress;
    bool any = false;
    for (const auto& slot : c->slots) {
        if (slot.filter.empty()) continue;
        any = true;
        int rc = SubscribeOne(c, slot.filter, IotTimer::FromMs(c->commandTimeoutMs));
        if (rc != 0) {
            // Only this function's own state is put back. After a lost link HandleDisconnect has
            // already set another, which must stay.
            if (c->state == kMqttResubscribeInProgress) c->state = kMqttConnectedIdle;
            return rc;
        }
    }
    if (!any) {
        // A broker that drops a connection right after accepting it has not
        // answered anything yet: a connection counts as kept once it has.
        const IotTimer timer = IotTimer::FromMs(c->commandTimeoutMs);
        int rc = SendSimple(c, kPingreq << 4, timer);
        if (rc == 0) rc = WaitFor(c, kPingresp, 0, timer, true);
        if (rc != 0) {
            if (c->state == kMqttResubscribeInProgress) c->state = kMqttConnectedIdle;
            return rc;
        }
    }
    if (c->state != kMqttResubscribeInProgress) return kMqttStateChanged;
    c->state = kMqttConnectedIdle;
    return kMqttSuccess;
}

int qvx_iot_mqtt_attempt_reconnect(MqttClient* c) {
    if (!c) return kMqttNullArgument;
    if (qvx_iot_mqtt_is_client_connected(c)) return kMqttAlreadyConnected;
    // While set, HandleDisconnect does not start a new reconnect cycle, which would reset the
    // growing wait to one second.
    c->attempting = true;
    int rc = qvx_iot_mqtt_connect(c, nullptr);
    const bool connected = rc == 0;
    if (connected) rc = qvx_iot_mqtt_resubscribe(c);
    c->attempting = false;
    if (rc == 0) return kMqttReconnected;
    // Without its subscriptions the connection is of no use: try again later.
    if (connected && c->network) c->network->Disconnect();
    c->state = kMqttReconnectPending;
    // A failed connect is reported as still in progress; a failed resubscription keeps its own
    // code.
    return connected ? rc : static_cast<int>(kMqttReconnectInProgress);
}

// Receives, keeps the link alive and reconnects until the time is up. With a reconnect pending it
// may be called although no link exists. At least one round runs, even with a timeout of 0.
int qvx_iot_mqtt_yield(MqttClient* c, std::uint32_t timeoutMs) {
    if (!c) return kMqttNullArgument;
    if (c->state == kMqttDisconnectedManually) return kMqttManuallyDisconnected;
    if (c->state != kMqttReconnectPending) {
        if (!IsConnectedState(c->state)) return kMqttNotConnected;
        if (c->state != kMqttConnectedIdle) return kMqttBusy;
        c->state = kMqttYieldInProgress;
    }
    IotTimer timer = IotTimer::FromMs(timeoutMs);
    int rc = kMqttSuccess;
    bool reconnected = false;
    do {
        if (c->state == kMqttReconnectPending) {
            rc = HandleReconnect(c);
            if (rc == kMqttReconnectGaveUp) return rc;
            if (rc == kMqttReconnected) {
                reconnected = true;
                rc = kMqttSuccess;
            } else {
                // Nothing to do until the next attempt is due: do not spin.
                std::uint32_t nap = std::min({timer.LeftMs(), c->reconnectTimer.LeftMs(), 100u});
                // Naps of at most 100 ms end early when the attempt or the caller's time is due.
                if (nap > 0) std::this_thread::sleep_for(std::chrono::milliseconds(nap));
            }
            // In a do-while loop this still tests the timer, so waiting for a reconnect cannot
            // outlast the timeout.
            continue;
        }
        int type = 0;
        rc = Cycle(c, timer, &type);
        if (rc == kMqttSuccess) rc = KeepAlive(c);
        if (IsLinkError(rc) || rc == kMqttNotConnected) rc = HandleDisconnect(c);
        if (rc == kMqttNotConnected) {
            if (c->state != kMqttReconnectPending) return rc;  // automatic reconnect is off
            rc = kMqttReconnectInProgress;
            continue;
        }
        // Other codes, such as a changed state or an oversized packet, end the yield early and go
        // to the caller.
        if (rc != kMqttSuccess) break;
    } while (!timer.Expired());

    // The lost link has already set its own state, so there is nothing to put back.
    if (rc == kMqttNotConnected || rc == kMqttReconnectInProgress) return rc;
    // A handler may have disconnected during the loop; the client becomes idle only if it is still
    // yielding.
    if (c->state == kMqttYieldInProgress) c->state = kMqttConnectedIdle;
    if (rc == kMqttSuccess && reconnected) return kMqttReconnected;
    return rc;
}

// May be called from a message handler too, since that state counts as connected. The result is
// that of sending the DISCONNECT packet.
int qvx_iot_mqtt_disconnect(MqttClient* c) {
    if (!c) return kMqttNullArgument;
    if (!IsConnectedState(c->state)) return kMqttNotConnected;
    c->state = kMqttDisconnecting;
    int rc = SendSimple(c, kDisconnect << 4, IotTimer::FromMs(c->commandTimeoutMs));
    c->network->Disconnect();
    // The link is closed either way; nothing may reconnect behind the caller's back.
    c->state = kMqttDisconnectedManually;
    return rc;
}

bool qvx_iot_mqtt_is_client_connected(const MqttClient* c) { return c && IsConnectedState(c->state); }

int qvx_iot_mqtt_get_client_state(const MqttClient* c) { return c ? c->state.load() : kMqttInvalid; }

int qvx_iot_mqtt_set_client_state(MqttClient* c, int expected, int next) {
    if (!c) return kMqttNullArgument;
    if (c->state != expected) return kMqttStateChanged;
    c->state = next;
    return kMqttSuccess;
}

// A live connection is not affected; the values serve the next connect without parameters,
// including a reconnect attempt.
void qvx_iot_mqtt_set_connect_params(MqttClient* c, const MqttConnectParams* params) {
    if (c && params) c->connectParams = *params;
}

// Consulted when a link is lost. A reconnect already pending goes on even after switching this
// off.
void qvx_iot_mqtt_set_auto_reconnect(MqttClient* c, bool on) {
    if (c) c->autoReconnect = on;
}
