#pragma once
// Sending a channel's recording configuration to a TERVIXFD device and fetching it back:
// the database files (compressed behind their header), the signal-record document and
// the seed-and-key library, over the device file exchange.
//
// The jobs run on a worker thread and fulfil every promise they are given on every
// path. Databases they load are registered, and the dialog is told, on the UI thread.
// Files fetched from the device go into a fresh private folder per job; a seed-and-key
// library fetched from a device is only stored there (mode 0600), never loaded or run.
#include "app/signals/IDeviceFileLink.h"
#include "app/signals/SignalRecordContext.h"
#include "app/signals/VxDatabase.h"

#include <cstdint>
#include <functional>
#include <future>
#include <string>
#include <vector>

struct cJSON;

class CSignalRecordTransfer {
public:
    // Called on the UI thread with each database a fetch loaded and registered (the
    // dialog makes its tree node and takes its name).
    using DatabaseLoaded = std::function<void(const VxDatabasePtr&)>;

    CSignalRecordTransfer(IDeviceFileLink& link, SignalRecordContext context);

    // Puts the named database's file, compressed, as the channel's A2L or DBC file.
    bool UploadDatabaseFile(const QString& databaseName);
    // Gets the channel's file of that type (1 A2L, 16 DBC) into `folder`, loads it,
    // registers it with the channel set and tells `loaded`.
    bool DownloadDatabaseFile(int type, const std::string& folder, const DatabaseLoaded& loaded = {});

    // Result 1 when the databases, the document and (when the document asks for it) the
    // seed-and-key library were put, else 0.
    void SendRecordConfigJob(std::promise<int> result, const cJSON* document);
    // documentRead: 1 when the document was fetched. `cleared`, when valid, is waited for
    // before any database is loaded (the dialog clears its databases first); a dropped
    // promise ends the job with result 0 and nothing loaded. The document
    // bytes are the text as fetched, or printed again when "seedKey" was replaced by the
    // local copy of the library.
    void FetchRecordConfigJob(std::promise<int> documentRead, std::promise<int> result,
                              std::promise<std::vector<std::uint8_t>> documentBytes,
                              std::shared_future<void> cleared = {}, DatabaseLoaded loaded = {});

    // The folder the last fetch wrote its files to.
    const std::string& jobFolder() const { return m_jobFolder; }

private:
    bool PutBytes(const std::string& path, const std::string& bytes);

    IDeviceFileLink& m_link;
    SignalRecordContext m_context;
    std::string m_jobFolder;
};
