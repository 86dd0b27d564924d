// The exported SIGBASE_ functions over the two process-wide handle tables.
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string_view>

#include "dbc/sigbase/SigBase.h"
#include "dbc/sigbase/SignalCodec.h"
#include "dbc/sigbase/SignalCoder.h"
#include "dbc/sigbase/SignalDatabase.h"

using sigbase::MessageEntry;
using sigbase::SignalCodec;
using sigbase::SignalDatabase;

namespace {

// Like the rest of a handle's database, the tables take no lock: creating, loading and
// releasing handles must not overlap other calls (see the header).
SIGBASE_Handle g_lastHandle = 0;
std::map<SIGBASE_Handle, std::unique_ptr<SignalDatabase>> g_databases;
// Declared after g_databases, so at process exit the codecs go first as well. Each codec is
// constructed from the database of the same handle and must not outlive it.
std::map<SIGBASE_Handle, std::unique_ptr<SignalCodec>> g_codecs;  // destroyed first at unload

// Null for a handle that is not in the table. That includes 0, since SIGBASE_Init increments the
// counter before using it.
SignalDatabase* Database(SIGBASE_Handle h) {
    auto it = g_databases.find(h);
    return it == g_databases.end() ? nullptr : it->second.get();
}

SignalCodec* Codec(SIGBASE_Handle h) {
    auto it = g_codecs.find(h);
    return it == g_codecs.end() ? nullptr : it->second.get();
}

// Nothing may leave the library as an exception.
template <typename F>
SIGBASE_Status Guard(F&& body, SIGBASE_Status onNoMemory = SIGBASE_FAILED) noexcept {
    // The function is noexcept, so an exception that got past these handlers would end the
    // process. Running out of memory is caught apart because SIGBASE_Load reports it as
    // SIGBASE_NO_MEMORY; the other callers keep the default and report it as SIGBASE_FAILED.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return onNoMemory;
    } catch (...) {
        return SIGBASE_FAILED;
    }
}

// Looks the handle up inside the guard and runs the body only when a database was found. An
// unknown handle is therefore reported before the body looks at its own arguments: a bad handle
// together with a null name gives SIGBASE_BAD_HANDLE, not SIGBASE_NOT_FOUND.
template <typename F>
SIGBASE_Status WithDatabase(SIGBASE_Handle h, F&& body) noexcept {
    return Guard([&]() -> SIGBASE_Status {
        SignalDatabase* db = Database(h);
        if (!db) return SIGBASE_BAD_HANDLE;
        return body(*db);
    });
}

// The same wrapper over the codec table. One lookup is enough because SIGBASE_Init and
// SIGBASE_Uninit add and remove a handle's codec and database together.
template <typename F>
SIGBASE_Status WithCodec(SIGBASE_Handle h, F&& body) noexcept {
    return Guard([&]() -> SIGBASE_Status {
        SignalCodec* codec = Codec(h);
        if (!codec) return SIGBASE_BAD_HANDLE;
        return body(*codec);
    });
}

// Walks a null-terminated pointer array and takes a null array as an empty one. The characters are
// compared, since the caller's name is a text of its own and not the record's pointer. If a name
// occurs twice, the first record wins.
const SIGBASE_Attribute* FirstNamed(const SIGBASE_Attribute* const* list, const char* name) {
    for (; list && *list; ++list)
        if (std::strcmp((*list)->name, name) == 0) return *list;
    return nullptr;
}

// Writes the output even on a miss, so an unknown attribute of a known object leaves null there.
// When the message, signal or node itself is unknown, the callers return earlier and the output
// keeps its old value.
SIGBASE_Status ReturnAttribute(const SIGBASE_Attribute* a, const SIGBASE_Attribute** out) {
    *out = a;
    return a ? SIGBASE_OK : SIGBASE_NOT_FOUND;
}

}  // namespace

SIGBASE_Status SIGBASE_Init(SIGBASE_Handle* handle) {
    return Guard([&]() -> SIGBASE_Status {
        if (!handle) return SIGBASE_FAILED;
        // Both objects are built before the counter or a table changes, so a constructor that
        // throws leaves no half-made handle. The database comes first because the codec takes a
        // reference to it; moving the unique_ptr into the table later does not move the database
        // itself.
        auto db = std::make_unique<SignalDatabase>();
        auto codec = std::make_unique<SignalCodec>(*db);
        // Handles count up from 1 and a released number is not handed out again until the 32-bit
        // counter wraps, so a stale handle finds no entry instead of somebody else's database.
        const SIGBASE_Handle h = ++g_lastHandle;
        g_codecs.emplace(h, std::move(codec));
        g_databases.emplace(h, std::move(db));
        *handle = h;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_Load(SIGBASE_Handle handle, const char* path, SIGBASE_ErrorCallback callback, void* context) {
    // Guard is used directly, not through WithDatabase, for two reasons: this call needs its own
    // out-of-memory status, and it tests the path before the handle. An empty path with a bad
    // handle gives SIGBASE_NO_FILE.
    return Guard(
        [&]() -> SIGBASE_Status {
            if (!path || !*path) return SIGBASE_NO_FILE;
            SignalDatabase* db = Database(handle);
            SignalCodec* codec = Codec(handle);
            if (!db || !codec) return SIGBASE_BAD_HANDLE;
            // Subscriptions point at the records this load frees.
            codec->UnsubscribeAll();
            // By now the subscriptions are gone whatever the outcome, so after a failed load the
            // caller has to subscribe again.
            return db->Load(path, callback, context);
        },
        SIGBASE_NO_MEMORY);
}

SIGBASE_Status SIGBASE_Unload(SIGBASE_Handle handle) {
    return WithDatabase(handle, [&](SignalDatabase& db) {
        // Subscriptions refer to records that the next call frees, so they have to be dropped
        // first. The handle stays in both tables and can be loaded again.
        if (SignalCodec* codec = Codec(handle)) codec->UnsubscribeAll();
        db.Unload();
        return SIGBASE_Status{SIGBASE_OK};
    });
}

SIGBASE_Status SIGBASE_Uninit(SIGBASE_Handle handle) {
    return Guard([&]() -> SIGBASE_Status {
        if (!Database(handle) || !Codec(handle)) return SIGBASE_BAD_HANDLE;
        // The codec was built on the database, so it is erased while the database still exists.
        // Afterwards the handle is unknown, and a second SIGBASE_Uninit returns
        // SIGBASE_BAD_HANDLE.
        g_codecs.erase(handle);
        g_databases.erase(handle);
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageCount(SIGBASE_Handle handle, uint32_t* count) {
    return WithDatabase(handle, [&](SignalDatabase& db) {
        *count = static_cast<uint32_t>(db.MessageCount());
        return SIGBASE_Status{SIGBASE_OK};
    });
}

SIGBASE_Status SIGBASE_GetMessageByIndex(SIGBASE_Handle handle, uint32_t index, const SIGBASE_Message** message) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        // The index is unsigned, so the upper bound is the only test needed: with 3 messages, 0 to
        // 2 pass and 3 is not found. An empty database rejects every index.
        if (index >= db.MessageCount()) return SIGBASE_NOT_FOUND;
        *message = &db.MessageAt(index)->rec;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageById(SIGBASE_Handle handle, uint32_t id, const SIGBASE_Message** message) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const MessageEntry* e = db.FindMessage(id);
        if (!e) return SIGBASE_NOT_FOUND;
        *message = &e->rec;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageByPGN(SIGBASE_Handle handle, uint32_t pgn, const SIGBASE_Message** messages) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const auto found = db.MessagesByPgn(pgn);
        // Tested before the array, so a group without messages gives SIGBASE_NOT_FOUND even when
        // the array is null.
        if (found.empty()) return SIGBASE_NOT_FOUND;
        if (!messages) return SIGBASE_FAILED;
        // Writes one pointer per match and no terminating null. The array length is not passed in,
        // so it must come from SIGBASE_GetMessageCountByPGN for the same group, with no load in
        // between.
        for (std::size_t i = 0; i < found.size(); ++i) messages[i] = &found[i]->rec;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageCountByPGN(SIGBASE_Handle handle, uint32_t pgn, uint32_t* count) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        *count = static_cast<uint32_t>(db.MessagesByPgn(pgn).size());
        // Zero matches are reported twice: the count has already been set to 0, and the status is
        // SIGBASE_NOT_FOUND.
        return *count ? SIGBASE_OK : SIGBASE_NOT_FOUND;
    });
}

SIGBASE_Status SIGBASE_GetNetworkNodeCount(SIGBASE_Handle handle, uint32_t* count) {
    return WithDatabase(handle, [&](SignalDatabase& db) {
        *count = static_cast<uint32_t>(db.Nodes().size());
        return SIGBASE_Status{SIGBASE_OK};
    });
}

SIGBASE_Status SIGBASE_GetNetworkNodeByIndex(SIGBASE_Handle handle, uint32_t index, const SIGBASE_NetworkNode** node) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        if (index >= db.Nodes().size()) return SIGBASE_NOT_FOUND;
        *node = db.Nodes()[index];
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetNetworkNodeByName(SIGBASE_Handle handle, const char* name, const SIGBASE_NetworkNode** node) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        // A null name is treated as a name that matches nothing, so it gives SIGBASE_NOT_FOUND and
        // not SIGBASE_FAILED.
        const SIGBASE_NetworkNode* n = name ? db.FindNode(name) : nullptr;
        if (!n) return SIGBASE_NOT_FOUND;
        *node = n;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageByData(SIGBASE_Handle handle, const SIGBASE_Frame* frame, SIGBASE_MessageData* data) {
    return WithCodec(handle, [&](SignalCodec& codec) { return codec.GetMessageByData(frame, data); });
}

SIGBASE_Status SIGBASE_Decode(SIGBASE_Handle handle, const SIGBASE_Frame* frame, SIGBASE_MessageData* data,
                              uint32_t subscribedOnly) {
    // Any nonzero flag restricts decoding to subscribed signals, not just 1.
    return WithCodec(handle, [&](SignalCodec& codec) { return codec.Decode(frame, data, subscribedOnly != 0); });
}

SIGBASE_Status SIGBASE_GetSignalByMessageName(SIGBASE_Handle handle, const char* messageName, const char* signalName,
                                              const SIGBASE_Signal** signal) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        if (!messageName || !signalName) return SIGBASE_NOT_FOUND;
        const MessageEntry* m = db.FindByName(messageName);
        // An unknown message and an unknown signal end in the same status, so the caller cannot
        // tell which of the two names was wrong.
        const SIGBASE_Signal* s = m ? m->FindSignal(signalName) : nullptr;
        if (!s) return SIGBASE_NOT_FOUND;
        *signal = s;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetSignalByMessageId(SIGBASE_Handle handle, uint32_t id, const char* signalName,
                                            const SIGBASE_Signal** signal) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const MessageEntry* m = db.FindMessage(id);
        // The condition groups as (m && signalName), so neither a missing message nor a null name
        // reaches FindSignal.
        const SIGBASE_Signal* s = m && signalName ? m->FindSignal(signalName) : nullptr;
        if (!s) return SIGBASE_NOT_FOUND;
        *signal = s;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetMessageAttribute(SIGBASE_Handle handle, uint32_t id, const char* attributeName,
                                           const SIGBASE_Attribute** attribute) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const MessageEntry* m = db.FindMessage(id);
        if (!m || !attributeName) return SIGBASE_NOT_FOUND;
        return ReturnAttribute(FirstNamed(m->rec.attributes, attributeName), attribute);
    });
}

SIGBASE_Status SIGBASE_GetSignalAttribute(SIGBASE_Handle handle, uint32_t id, const char* signalName,
                                          const char* attributeName, const SIGBASE_Attribute** attribute) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const MessageEntry* m = db.FindMessage(id);
        const SIGBASE_Signal* s = m && signalName ? m->FindSignal(signalName) : nullptr;
        if (!s || !attributeName) return SIGBASE_NOT_FOUND;
        return ReturnAttribute(FirstNamed(s->attributes, attributeName), attribute);
    });
}

SIGBASE_Status SIGBASE_GetNodeAttribute(SIGBASE_Handle handle, const char* nodeName, const char* attributeName,
                                        const SIGBASE_Attribute** attribute) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        const SIGBASE_NetworkNode* n = nodeName ? db.FindNode(nodeName) : nullptr;
        if (!n || !attributeName) return SIGBASE_NOT_FOUND;
        return ReturnAttribute(FirstNamed(n->attributes, attributeName), attribute);
    });
}

SIGBASE_Status SIGBASE_GetNetworkAttribute(SIGBASE_Handle handle, const char* attributeName,
                                           const SIGBASE_Attribute** attribute) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        // Network attributes have no owning record, so the database's own lookup is used instead
        // of FirstNamed. On a miss the output stays untouched, unlike the three attribute calls
        // above, which write null.
        const SIGBASE_Attribute* a = attributeName ? db.FindNetworkAttribute(attributeName) : nullptr;
        if (!a) return SIGBASE_NOT_FOUND;
        *attribute = a;
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_GetNetworkAttributeCount(SIGBASE_Handle handle, uint32_t* count) {
    return WithDatabase(handle, [&](SignalDatabase& db) {
        *count = static_cast<uint32_t>(db.NetworkAttributes().size());
        return SIGBASE_Status{SIGBASE_OK};
    });
}

SIGBASE_Status SIGBASE_GetNetworkAttributeByIndex(SIGBASE_Handle handle, uint32_t index,
                                                  const SIGBASE_Attribute** attribute) {
    return WithDatabase(handle, [&](SignalDatabase& db) -> SIGBASE_Status {
        if (index >= db.NetworkAttributes().size()) return SIGBASE_NOT_FOUND;
        *attribute = db.NetworkAttributes()[index];
        return SIGBASE_OK;
    });
}

SIGBASE_Status SIGBASE_Encode(const SIGBASE_MessageData* data, uint8_t useRaw, SIGBASE_Frame* frame) {
    // No handle is involved here or in the two conversions below: they work only on the records
    // passed in. Records from a database must therefore still be loaded.
    return Guard([&] { return sigbase::Encode(data, useRaw != 0, frame); });
}

SIGBASE_Status SIGBASE_PhysicalToRaw(const SIGBASE_Signal* signal, double physical, uint64_t* raw) {
    return Guard([&] { return sigbase::PhysicalToRaw(signal, physical, raw); });
}

SIGBASE_Status SIGBASE_RawToPhysical(const SIGBASE_Signal* signal, uint64_t raw, double* physical) {
    return Guard([&] { return sigbase::RawToPhysical(signal, raw, physical); });
}

SIGBASE_Status SIGBASE_SubscribeSignals(SIGBASE_Handle handle, const SIGBASE_SignalRef* items, int32_t count) {
    return WithCodec(handle, [&](SignalCodec& codec) { return codec.Subscribe(items, count); });
}

SIGBASE_Status SIGBASE_UnsubscribeSignals(SIGBASE_Handle handle, const SIGBASE_SignalRef* items, int32_t count) {
    return WithCodec(handle, [&](SignalCodec& codec) { return codec.Unsubscribe(items, count); });
}

SIGBASE_Status SIGBASE_UnsubscribeAllSignals(SIGBASE_Handle handle) {
    return WithCodec(handle, [&](SignalCodec& codec) {
        codec.UnsubscribeAll();
        return SIGBASE_Status{SIGBASE_OK};
    });
}

SIGBASE_Status SIGBASE_GetSubscribedSignals(SIGBASE_Handle handle, SIGBASE_SignalRef* items, int32_t* count) {
    return WithCodec(handle, [&](SignalCodec& codec) { return codec.GetSubscribed(items, count); });
}

SIGBASE_Status SIGBASE_SetSignalOrder(SIGBASE_Handle handle, uint8_t nameOrder) {
    return Guard([&]() -> SIGBASE_Status {
        SignalDatabase* db = Database(handle);
        if (!db) return SIGBASE_BAD_HANDLE;
        // The order is kept in both the database and the codec, and the two must agree, so change
        // them together. Any nonzero argument is stored as 1; 5 and 1 mean the same.
        db->signalOrder = nameOrder ? 1 : 0;
        SignalCodec* codec = Codec(handle);
        if (!codec) return SIGBASE_BAD_HANDLE;
        codec->signalOrder = nameOrder ? 1 : 0;
        return SIGBASE_OK;
    });
}
