#pragma once
// The DBC signals chosen for a MAT export: which DBC files, the codec handle
// that holds them, and the checked signals per message. The handle is shared
// by every copy of the selection (the page, the panel, an open dialog, a
// running conversion) and released by the last of them, so no copy can be
// left holding a released handle.
#include "app/comm/SigCodecModule.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Message name -> names of its checked signals; raw legacy bytes as the DBC file has them.
using SelectedSignals = std::map<std::string, std::set<std::string>>;
// Whether any signal is chosen (a message is only kept with one, but a file may list none).
bool HasChosenSignals(const SelectedSignals& chosen);

class CDbcHandle {
public:
    CDbcHandle() = default;  // no codec
    // A new codec (SIGCODEC_Init (0, 0)); no codec when the library cannot make one.
    static CDbcHandle Create(std::shared_ptr<ISigCodecApi> api);

    bool IsValid() const { return owner_ != nullptr; }
    // kSigCodecNoHandle when there is no codec.
    SIGCODEC_Handle Get() const { return owner_ ? owner_->handle : kSigCodecNoHandle; }
    ISigCodecApi* Api() const { return owner_ ? owner_->api.get() : nullptr; }
    // Keeps the codec alive for as long as the returned object lives.
    std::shared_ptr<const void> KeepAlive() const { return owner_; }

    bool operator==(const CDbcHandle& other) const { return owner_ == other.owner_; }

private:
    struct Owner {
        std::shared_ptr<ISigCodecApi> api;
        SIGCODEC_Handle handle = kSigCodecNoHandle;
        ~Owner();
    };
    std::shared_ptr<Owner> owner_;
};

struct MatSettingInfo {
    std::wstring dbcFiles;              // the chosen paths, later ones each preceded by '&'
    CDbcHandle dbcHandle;               // holds the loaded DBC files
    std::uint32_t protocol = 1;         // 0 J1939, 1 plain CAN
    std::uint32_t duplicateSignals = 0; // 1: a checked signal name under several checked messages
    SelectedSignals selectedSignals;    // empty: nothing chosen yet
    std::uint32_t matStep = 0;          // custom time step in seconds, 0 when off
};

// Loads one DBC file into the codec, its path handed over as the file system's
// bytes (UTF-8); one that does not fit the codec's 259 bytes is not loaded.
bool LoadDbcFile(ISigCodecApi& api, SIGCODEC_Handle handle, const std::wstring& path, bool merge);

// The browse of the MAT dialog: the paths go into a new codec, each after the
// first merged. Only when every file loaded and added messages does the
// selection take the codec, the path text and the codec's protocol, with no
// signal chosen; otherwise it keeps what it had (handle, text and signals) and
// false comes back, with the path of a file that loaded but held no message
// (no signal database) in *notDatabase, or of the file that did not load in *notLoaded.
bool LoadMatDbcFiles(const std::shared_ptr<ISigCodecApi>& api, const std::vector<std::wstring>& paths,
                     MatSettingInfo& info, std::wstring* notDatabase = nullptr, std::wstring* notLoaded = nullptr);

// The dialog's protocol choice, also told to the codec.
void SetMatProtocol(MatSettingInfo& info, int index);

// The dialog's tree: one item per message of the codec, one child per signal.
struct MatTreeSignal {
    std::string name;
    bool checked = false;
};
struct MatTreeMessage {
    std::string name;
    bool checked = false;
    std::vector<MatTreeSignal> signalItems;
};

// The messages and signals of the codec, checked as the selection has them
// (everything checked when nothing was chosen yet).
std::vector<MatTreeMessage> BuildMatTree(ISigCodecApi& api, SIGCODEC_Handle handle, const SelectedSignals& selected);

// OK of the dialog: the checked signals become the selection (a message's own
// check box does not matter), a name checked under two messages marks the
// duplicates, and the time step counts only when enabled.
void AcceptMatTree(const std::vector<MatTreeMessage>& tree, bool stepEnabled, const std::wstring& stepText,
                   MatSettingInfo& info);
