// The exported SIGCODEC_ functions: handle lookup, argument checks and the
// rule that nothing throws across the library boundary.
#define SIGCODEC_BUILDING
#include "dbc/sigcodec/SigCodec.h"

#include "dbc/sigcodec/DBCCoder.h"
#include "dbc/sigcodec/DBCControl.h"
#include "dbc/sigcodec/FrameForms.h"
#include "dbc/sigcodec/KqSupport.h"

#include <algorithm>
#include <exception>

using sigcodec::CDBCControl;
using sigcodec::CDBCControlSet;

namespace {

// Returns what the body returns, or onFailure once anything is thrown. The catch has to stay: an
// exception that leaves a noexcept function terminates the process.
template <typename R, typename F>
R Guarded(R onFailure, F&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}

// The same for calls without a result; a failure is swallowed and the caller gets no sign of it.
template <typename F>
void GuardedVoid(F&& body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The result can be null, so each caller tests it before use.
CDBCControl* Find(SIGCODEC_Handle h) { return CDBCControlSet::Instance().Find(h); }

}  // namespace

SIGCODEC_API SIGCODEC_Handle SIGCODEC_Init(std::uint8_t noSendThread, std::uint8_t async) {
    // 0xFFFFFFFF is the handle returned when creating or adding the control throws. Both byte
    // arguments count as true for any value but 0.
    return Guarded<SIGCODEC_Handle>(0xFFFFFFFFu, [&] {
        return CDBCControlSet::Instance().Add(std::make_unique<CDBCControl>(noSendThread != 0, async != 0));
    });
}

SIGCODEC_API void SIGCODEC_Release(SIGCODEC_Handle handle) {
    GuardedVoid([&] { CDBCControlSet::Instance().Release(handle); });
}

SIGCODEC_API std::uint8_t SIGCODEC_LoadPath(SIGCODEC_Handle handle, const char* path, std::uint8_t merge) {
    // An unknown handle, a null path, a failed load and an exception all come back as the same 0.
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        if (!c || !path) return 0;
        // The path is the file system's bytes (UTF-8), as every path is.
        return c->Analyser().Load(path, merge != 0) ? 1 : 0;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_LoadFile(SIGCODEC_Handle handle, const SIGCODEC_FileInfo* info) {
    if (!info) return 0;
    // The path may fill its array without a terminator. FieldText stops at the end of the array,
    // and the string adds the terminator that LoadPath needs.
    const std::string path(kq::FieldText(info->path, sizeof info->path));
    return SIGCODEC_LoadPath(handle, path.c_str(), info->merge);
}

SIGCODEC_API void SIGCODEC_SetProtocol(SIGCODEC_Handle handle, SIGCODEC_Protocol protocol) {
    GuardedVoid([&] {
        if (CDBCControl* c = Find(handle)) c->Analyser().SetProtocol(protocol);
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_GetProtocol(SIGCODEC_Handle handle) {
    CDBCControl* c = Find(handle);
    // Only a protocol of 0 on a known handle reads as 0; an unknown handle gives 1, just like any
    // other protocol.
    return c && c->Analyser().Protocol() == 0 ? 0 : 1;
}

// Takes no handle: the setting holds for every handle in the process at once.
SIGCODEC_API void SIGCODEC_SetFrameType(std::uint32_t frameType) { sigcodec::SetFrameType(frameType); }

// Just zero or nonzero is remembered, so a type set as 5 reads back as 1.
SIGCODEC_API std::uint32_t SIGCODEC_GetFrameType() { return sigcodec::FrameTypeIsVci() ? 1 : 0; }

SIGCODEC_API std::uint32_t SIGCODEC_GetMessageCount(SIGCODEC_Handle handle) {
    CDBCControl* c = Find(handle);
    // An unknown handle looks the same as one without messages.
    return c ? c->Analyser().MessageCount() : 0;
}

SIGCODEC_API std::uint8_t SIGCODEC_GetFirstMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) {
    // 0 means that no message was delivered, whether the handle is unknown, the analyser had none
    // to give or something was thrown.
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        return c && c->Analyser().FirstMessage(out) ? 1 : 0;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_GetNextMessage(SIGCODEC_Handle handle, SIGCODEC_Message* out) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        return c && c->Analyser().NextMessage(out) ? 1 : 0;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_GetMessageById(SIGCODEC_Handle handle, std::uint32_t id, SIGCODEC_Message* out) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        return c && c->Analyser().MessageById(id, out) ? 1 : 0;
    });
}

SIGCODEC_API std::uint32_t SIGCODEC_GetNetworkNodeCount(SIGCODEC_Handle handle) {
    CDBCControl* c = Find(handle);
    // As with the message count, 0 also stands for an unknown handle.
    return c ? c->Analyser().NodeCount() : 0;
}

SIGCODEC_API std::uint8_t SIGCODEC_GetNetworkNodeAt(SIGCODEC_Handle handle, std::uint32_t index,
                                                    SIGCODEC_NetworkNode* out) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        // The index is passed on as it is; the analyser decides whether a node exists there.
        return c && c->Analyser().NodeAt(index, out) ? 1 : 0;
    });
}

SIGCODEC_API std::uint32_t SIGCODEC_GetValDescPairCount(SIGCODEC_Handle handle, std::uint32_t messageId,
                                                        const char* signalName) {
    return Guarded<std::uint32_t>(0, [&]() -> std::uint32_t {
        CDBCControl* c = Find(handle);
        if (!c || !signalName) return 0;
        // A signal without a value table counts 0 pairs. The count tells a caller how large an
        // array SIGCODEC_GetValDescPair can fill.
        const auto* table = c->Analyser().ValueTable(messageId, signalName);
        return table ? static_cast<std::uint32_t>(table->size()) : 0;
    });
}

SIGCODEC_API std::uint32_t SIGCODEC_GetValDescPair(SIGCODEC_Handle handle, std::uint32_t messageId,
                                                   const char* signalName, DbcValDescPair* out,
                                                   std::uint32_t capacity) {
    return Guarded<std::uint32_t>(0, [&]() -> std::uint32_t {
        CDBCControl* c = Find(handle);
        if (!c || !signalName || !out) return 0;
        // Filled in by ValueTable and read only once a table has been found; it tells CopyText how
        // the description bytes are to be split into characters.
        const plat::PageChoice* reading = nullptr;
        const auto* table = c->Analyser().ValueTable(messageId, signalName, &reading);
        if (!table) return 0;
        // Bounds the loop by both sides, so neither the caller's array nor the table is overrun.
        const size_t n = std::min<size_t>(capacity, table->size());
        for (size_t i = 0; i < n; ++i) {
            out[i].value = (*table)[i].value;
            // A description that fills its field exactly has no terminator, so readers must bound
            // it by the field size.
            kq::CopyText(out[i].description, sizeof out[i].description, (*table)[i].text, *reading);
        }
        // Says that a table was found, not how many pairs were written. With a capacity of 4 and a
        // table of 10 pairs, the first four are copied and the result is still 1.
        return 1;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_Analyse(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind,
                                           SIGCODEC_Message* out) {
    // The frame is an untyped pointer; it goes to the control together with kind, and nothing here
    // looks into it.
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        return c && c->Analyse(frame, kind, out) ? 1 : 0;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_AsyncAnalyse(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind,
                                                std::uint32_t value1, std::uint32_t value2) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        // Both values are handed on untouched; this layer gives them no meaning.
        return c && c->AsyncAnalyse(frame, kind, value1, value2) ? 1 : 0;
    });
}

SIGCODEC_API void SIGCODEC_SetAsyncAnalyseCallback(SIGCODEC_Handle handle, SIGCODEC_AnalyseFunc callback,
                                                   void* context) {
    GuardedVoid([&] {
        if (CDBCControl* c = Find(handle)) c->SetAsyncAnalyseCallback(callback, context);
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_Decode(SIGCODEC_Handle handle, SIGCODEC_Message* out, const void* frames,
                                          std::uint32_t count, std::uint8_t kind) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        // Needs a known handle; an exception during decoding gives 0, the same as a decode that
        // fails.
        return c && c->Decode(out, frames, count, kind) ? 1 : 0;
    });
}

SIGCODEC_API std::uint8_t SIGCODEC_Encode(SIGCODEC_Handle handle, void* frames, std::uint32_t* count,
                                          const SIGCODEC_Message* message, std::uint8_t kind) {
    return Guarded<std::uint8_t>(0, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        return c && c->Encode(frames, count, message, kind) ? 1 : 0;
    });
}

SIGCODEC_API double SIGCODEC_CalcActualValue(const SIGCODEC_Signal* signal, std::uint64_t* raw) {
    // Works from the signal record alone, so no handle is needed. The 0.0 for a null argument
    // cannot be told from a real value of zero.
    if (!signal || !raw) return 0.0;
    return sigcodec::CalcActualValue(*signal, *raw);
}

SIGCODEC_API std::uint64_t SIGCODEC_CalcRawValue(const SIGCODEC_Signal* signal, double* physical) {
    // The reverse direction, with the same rule: a null argument gives 0, which may also be a
    // valid raw value.
    if (!signal || !physical) return 0;
    return sigcodec::CalcRawValue(*signal, *physical);
}

SIGCODEC_API std::uint8_t SIGCODEC_Send(SIGCODEC_Handle handle, const SIGCODEC_Message* message, std::uint8_t kind) {
    // Unlike most calls here, the result is a status code, so both an unknown handle and an
    // exception give SIGCODEC_SEND_FAILED instead of a plain 0.
    return Guarded<std::uint8_t>(SIGCODEC_SEND_FAILED, [&]() -> std::uint8_t {
        CDBCControl* c = Find(handle);
        if (!c) return SIGCODEC_SEND_FAILED;
        // The CAN FD sender is kept by the control set under the handle, not by the control, so it
        // is fetched for each send and passed along. Both start as null, which is what Send gets
        // if the lookup leaves them alone.
        SIGCODEC_CanFdSenderFunc fdSender = nullptr;
        void* fdContext = nullptr;
        CDBCControlSet::Instance().CanFdSender(handle, &fdSender, &fdContext);
        return c->Send(message, kind, fdSender, fdContext);
    });
}

SIGCODEC_API void SIGCODEC_OnReceive(SIGCODEC_Handle handle, const void* frame, std::uint8_t kind) {
    GuardedVoid([&] {
        // A frame for an unknown handle is dropped without a sign to the caller.
        if (CDBCControl* c = Find(handle)) c->OnReceive(frame, kind);
    });
}

SIGCODEC_API void SIGCODEC_SetSender(SIGCODEC_Handle handle, SIGCODEC_SenderFunc sender, void* context) {
    GuardedVoid([&] {
        // The classic sender goes to the handle's exchange, whose SendFrame uses it for single
        // frames.
        if (CDBCControl* c = Find(handle)) c->Exchange().SetSender(sender, context);
    });
}

SIGCODEC_API void SIGCODEC_SetCANFDSender(SIGCODEC_Handle handle, SIGCODEC_CanFdSenderFunc sender, void* context) {
    // Goes to the set directly, where SIGCODEC_Send looks the sender up again by the same handle.
    GuardedVoid([&] { CDBCControlSet::Instance().SetCanFdSender(handle, sender, context); });
}

SIGCODEC_API void SIGCODEC_SetOnMultiTransDoneFunc(SIGCODEC_Handle handle, SIGCODEC_MultiTransDoneFunc callback,
                                                   void* context) {
    GuardedVoid([&] {
        // The context is stored along with the callback, so set both in one call.
        if (CDBCControl* c = Find(handle)) c->SetOnMultiTransDone(callback, context);
    });
}

SIGCODEC_API void SIGCODEC_SetLogFile(std::uint8_t enable, const char* path) {
    // The log belongs to the process, so this changes the destination for all handles. A null or
    // empty path with enable set selects the library's own log.
    GuardedVoid([&] { kq::SetLogFile(enable != 0, path); });
}
