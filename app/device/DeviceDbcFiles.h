#pragma once
// The DBC file each CAN channel of the current device uses, as the pages look
// signals up in it. The DBC manager in comm/ implements it and installs itself
// with InstallDeviceDbcFiles when it is made; tests install their own. Until
// one is installed no channel has a file and no signal is found.
#include "dbc/sigcodec/SigCodec.h"
#include "foundation/InstalledSeam.h"
#include "platform/TextPages.h"

#include <cstdint>
#include <string>
#include <vector>

// A DBC signal chosen on a channel, with the value descriptions of its message.
struct DbcSelectedSignal {
    std::int32_t Channel = 0;
    std::uint32_t MessageId = 0;
    std::uint8_t Extended = 0;
    SIGCODEC_Signal Signal{};
    std::vector<DbcValDescPair> ValueDescs;
    // How the file's texts (unit, comment, value descriptions) read (plat::ForeignFileReading).
    plat::PageChoice Reading{.taken = plat::TextPage::Legacy};
};

// One failed step of a channel's DBC file transfer. It is said where it is
// shown (DbcTransferFailureText), in the language shown then.
struct DbcTransferFailure {
    int channel = 0;
    unsigned textId = 0;  // the reason
    bool operator==(const DbcTransferFailure&) const = default;
};

class IDeviceDbcFiles {
public:
    virtual ~IDeviceDbcFiles() = default;
    // The signal of that name in that message of the channel's file; false
    // when the channel has no file that holds it.
    virtual bool FindSignal(int channel, std::uint32_t messageId, const std::string& signalName,
                            DbcSelectedSignal& out) const = 0;
    // The channel's file sent to the device / fetched from it; each failure
    // is appended to failures. present: the channel has a file (download) / the
    // device has one (upload). Without files, nothing travels.
    virtual bool DownloadToDevice(int, bool& present, std::vector<DbcTransferFailure>&) { return present = false, false; }
    virtual bool UploadFromDevice(int, bool& present, std::vector<DbcTransferFailure>&) { return present = false, false; }
};

// The files used until the manager is installed: none.
class CNoDeviceDbcFiles final : public IDeviceDbcFiles {
public:
    bool FindSignal(int, std::uint32_t, const std::string&, DbcSelectedSignal&) const override { return false; }
};

// The process-wide DBC files: the installed ones, else none. Never null.
inline IDeviceDbcFiles* GetDeviceDbcFiles() { return CInstalledSeam<IDeviceDbcFiles, CNoDeviceDbcFiles>::Get(); }

// Installs the files (null: back to none) and returns those installed before.
// The installed object must outlive its installation.
inline IDeviceDbcFiles* InstallDeviceDbcFiles(IDeviceDbcFiles* files) {
    return CInstalledSeam<IDeviceDbcFiles, CNoDeviceDbcFiles>::Install(files);
}
