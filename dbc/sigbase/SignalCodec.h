#pragma once
// One handle's frame decoder and its signal subscriptions. The subscription table has
// its own lock, so subscriptions may change on one thread while another decodes.
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/SignalDatabase.h"

namespace sigbase {

class SignalCodec {
public:
    explicit SignalCodec(const SignalDatabase& database) : db_(database) {}

    std::uint8_t signalOrder = 1;

    SIGBASE_Status GetMessageByData(const SIGBASE_Frame* frame, SIGBASE_MessageData* data) const;
    SIGBASE_Status Decode(const SIGBASE_Frame* frame, SIGBASE_MessageData* data, bool subscribedOnly);

    SIGBASE_Status Subscribe(const SIGBASE_SignalRef* items, std::int32_t count);
    SIGBASE_Status Unsubscribe(const SIGBASE_SignalRef* items, std::int32_t count);
    void UnsubscribeAll();
    SIGBASE_Status GetSubscribed(SIGBASE_SignalRef* items, std::int32_t* count);

private:
    const MessageEntry* FindFrameMessage(const SIGBASE_Frame& frame) const;
    // The signals a frame decodes into; null when the multiplexor cannot be read.
    // `scratch` holds the list when it has to be made for this frame.
    const std::vector<const SIGBASE_Signal*>* ActiveSignals(const MessageEntry& entry, const SIGBASE_Frame& frame,
                                                             std::vector<const SIGBASE_Signal*>& scratch) const;

    const SignalDatabase& db_;
    std::mutex mutex_;
    // Message identifier (as subscribed) to its subscribed signals, without duplicates.
    std::map<std::uint32_t, std::vector<const SIGBASE_Signal*>> subscriptions_;
};

}  // namespace sigbase
