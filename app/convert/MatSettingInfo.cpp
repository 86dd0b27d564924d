/*
 * Loads DBC files into a codec, lists the codec's messages and signals as a tree of check boxes,
 * and turns the accepted tree back into a selection. LoadMatDbcFiles fills a new codec and stores
 * its handle, BuildMatTree shows what a codec holds, and AcceptMatTree writes the checked names.
 * An empty selection stands for everything checked when the tree is built, so a fresh load starts
 * with all signals ticked.
 */
#include "app/convert/MatSettingInfo.h"

#include "foundation/Utility.h"

#include <algorithm>
#include <cstring>
#include <memory>

// The Owner is made only once Init has given a real handle, so a non-null owner_ means a live
// codec, which is all that IsValid tests.
CDbcHandle CDbcHandle::Create(std::shared_ptr<ISigCodecApi> api) {
    CDbcHandle h;
    if (!api) return h;
    const SIGCODEC_Handle handle = api->Init(0, 0);
    if (handle == kSigCodecNoHandle) return h;
    h.owner_ = std::make_shared<Owner>();
    h.owner_->api = std::move(api);
    h.owner_->handle = handle;
    return h;
}

CDbcHandle::Owner::~Owner() {
    // This body runs before the api member is destroyed, so the library object is still there to
    // take the Release.
    if (api && handle != kSigCodecNoHandle) api->Release(handle);
}

bool LoadDbcFile(ISigCodecApi& api, SIGCODEC_Handle handle, const std::wstring& path, bool merge) {
    // (By the path whole, as the DBC-decoded CSV loads it: a path of more
    // bytes than the codec's file record holds loads for MAT too.)
    return api.LoadPath(handle, PathToNative(path), merge);
}

namespace {

// Calls `fn` with each message of the codec in its order.
template <typename Fn>
void ForEachMessage(ISigCodecApi& api, SIGCODEC_Handle handle, Fn fn) {
    // One message record is 135,536 bytes: one on the heap, reused for every message.
    auto message = std::make_unique<SIGCODEC_Message>();
    // The same record is overwritten at each step, so `fn` must copy whatever it wants to keep.
    for (bool more = api.GetFirstMessage(handle, message.get()); more; more = api.GetNextMessage(handle, message.get()))
        fn(*message);
}

std::size_t CountMessages(ISigCodecApi& api, SIGCODEC_Handle handle) {
    std::size_t count = 0;
    ForEachMessage(api, handle, [&](const SIGCODEC_Message&) { ++count; });
    return count;
}

}  // namespace

bool LoadMatDbcFiles(const std::shared_ptr<ISigCodecApi>& api, const std::vector<std::wstring>& paths,
                     MatSettingInfo& info, std::wstring* notDatabase, std::wstring* notLoaded) {
    if (paths.empty()) return false;
    CDbcHandle fresh = CDbcHandle::Create(api);
    if (!fresh.IsValid()) return false;
    std::wstring text;
    std::size_t messages = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The first file is loaded without merging, the later ones are added to it.
        if (!LoadDbcFile(*api, fresh.Get(), paths[i], i > 0)) {
            if (notLoaded) *notLoaded = paths[i];
            return false;
        }
        // The codec takes any file it can read; one that adds no message is
        // not a signal database (or none of use here).
        const std::size_t now = CountMessages(*api, fresh.Get());
        // The count covers all files so far: with totals of 12, 20 and 20 the third file is
        // refused, and an empty first file fails as 0 <= 0.
        if (now <= messages) {
            if (notDatabase) *notDatabase = paths[i];
            return false;
        }
        messages = now;
        if (i > 0) text += L'&';
        text += paths[i];
    }
    // `info` is first written here, after the last failing return, which is how a failed load
    // keeps the old selection.
    info.dbcFiles = text;
    info.dbcHandle = fresh;
    // The old names belong to the previous files.
    info.selectedSignals.clear();
    info.protocol = api->GetProtocol(fresh.Get()) & 0xFFu;
    return true;
}

void SetMatProtocol(MatSettingInfo& info, int index) {
    info.protocol = index != 0 ? 1 : 0;
    // Copies of the selection share this codec, so they share its protocol too, but each keeps its
    // own `protocol` field.
    if (ISigCodecApi* api = info.dbcHandle.Api())
        api->SetProtocol(info.dbcHandle.Get(), static_cast<SIGCODEC_Protocol>(info.protocol));
}

namespace {

// Names are fixed fields that need not end with a zero.
std::string FieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

std::vector<MatTreeMessage> BuildMatTree(ISigCodecApi& api, SIGCODEC_Handle handle, const SelectedSignals& selected) {
    std::vector<MatTreeMessage> tree;
    ForEachMessage(api, handle, [&](const SIGCODEC_Message& message) {
        constexpr std::size_t kMaxSignals = sizeof message.signalList / sizeof message.signalList[0];
        MatTreeMessage item;
        item.name = FieldText(message.name, sizeof message.name);
        const auto chosen = selected.find(item.name);
        item.checked = selected.empty() || chosen != selected.end();
        // The record's count is capped at the array's length, so a larger count cannot read past
        // signalList.
        const std::size_t count = std::min<std::size_t>(message.signalCount, kMaxSignals);
        for (std::size_t s = 0; s < count; ++s) {
            MatTreeSignal sig;
            sig.name = FieldText(message.signalList[s].name, sizeof message.signalList[s].name);
            // With only Speed chosen under Engine, Speed is checked there, and a Speed under
            // another message is not.
            sig.checked = selected.empty() || (chosen != selected.end() && chosen->second.count(sig.name) != 0);
            item.signalItems.push_back(std::move(sig));
        }
        tree.push_back(std::move(item));
    });
    return tree;
}

void AcceptMatTree(const std::vector<MatTreeMessage>& tree, bool stepEnabled, const std::wstring& stepText,
                   MatSettingInfo& info) {
    info.duplicateSignals = 0;
    info.selectedSignals.clear();
    const int step = stepEnabled ? CStrToInt(stepText) : 0;
    info.matStep = step > 0 ? static_cast<std::uint32_t>(step) : 0;
    std::set<std::string> seen;
    for (const MatTreeMessage& message : tree) {
        for (const MatTreeSignal& sig : message.signalItems) {
            if (!sig.checked) continue;
            // `seen` spans all messages, so a repeated name is noticed wherever it comes again;
            // both entries are still stored.
            if (!seen.insert(sig.name).second) info.duplicateSignals = 1;
            // The message's key is created by its first checked signal, so a message without one
            // leaves no entry.
            info.selectedSignals[message.name].insert(sig.name);
        }
    }
}

bool HasChosenSignals(const SelectedSignals& chosen) {
    return std::any_of(chosen.begin(), chosen.end(), [](const auto& message) { return !message.second.empty(); });
}
