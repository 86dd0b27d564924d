/*
 * Moves one channel's recording setup to and from the device: database files, the JSON document
 * and the seed-and-key library. Sending uploads the files one after another and stops at the first
 * failure. Fetching reads the document first, since its content decides which other files are
 * downloaded, then loads those databases and registers them. The jobs report through promises,
 * while registering and the loaded callback are handed to the UI thread.
 */
#include "app/signals/SignalRecordTransfer.h"

#include "app/config/JsonParseLock.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/DeviceFileTransfer.h"
#include "app/signals/SignalDatabaseFile.h"
#include "app/signals/SignalRecordDocument.h"
#include "app/signals/SignalTempDir.h"
#include "app/signals/UiThread.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxDbcDatabase.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/QtFileNames.h"

#include <cjson/cJSON.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// cJSON lookups accept a null object, so a document lacking any of these levels simply counts as
// disabled. Only a JSON true enables it; the number 1 does not.
bool SeedKeyEnabled(const cJSON* document) {
    const cJSON* xcp = cJSON_GetObjectItemCaseSensitive(document, "XcpConfigInfo");
    const cJSON* protocol = cJSON_GetObjectItemCaseSensitive(xcp, "ProtocolConfig");
    return cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(protocol, "seedKeyEnable"));
}

// A private file (0600) with these bytes; it is never made executable.
bool WritePrivateFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // O_NOFOLLOW makes the open fail when the last path component is a symbolic link. The mode
    // applies only when the file is created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take only part of the bytes, so the loop goes on from done; an error ends it
        // and the size comparison below turns that into false.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // close stands first in the condition so that the descriptor is released after a failed write
    // as well.
    return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

CSignalRecordTransfer::CSignalRecordTransfer(IDeviceFileLink& link, SignalRecordContext context)
    : m_link(link), m_context(std::move(context)) {}

bool CSignalRecordTransfer::PutBytes(const std::string& path, const std::string& bytes) {
    return PutDeviceFile(m_link, MakeDeviceFile(path, bytes));
}

bool CSignalRecordTransfer::UploadDatabaseFile(const QString& databaseName) {
    if (databaseName.isEmpty()) return false;
    const VxDatabasePtr database = CDatabaseManger::instance().findDatabasePtr(databaseName);
    if (!database) return false;
    // The registered database's own type picks the device path; a type other than A2L or DBC gives
    // an empty path and fails below.
    const std::string devicePath = CSignalRecordDocument::DatabaseFilePath(database->type(), m_context.channel);
    std::string content, packed;
    if (devicePath.empty() || !plat::ReadFileBytes(plat::PathToNative(plat::WideFromQt(database->path())), content))
        return false;
    // The device is told the name as it reads: a name that is not UTF-8 in the page that reads it.
    const std::string name = plat::WideToUtf8(plat::PathShown(plat::WideFromQt(database->fileName())));
    if (!CSignalDatabaseFile::Encode(name, content, packed)) return false;
    return PutBytes(devicePath, packed);
}

bool CSignalRecordTransfer::DownloadDatabaseFile(int type, const std::string& folder, const DatabaseLoaded& loaded) {
    const std::string devicePath = CSignalRecordDocument::DatabaseFilePath(type, m_context.channel);
    if (devicePath.empty() || folder.empty()) return false;
    DeviceFileTransfer file;
    file.Path = devicePath;
    if (!GetDeviceFile(m_link, file)) return false;
    std::string name, content;
    // Decode accepts only a plain file name, which keeps the local path built from it inside the
    // folder.
    if (!CSignalDatabaseFile::Decode(std::string(file.Data.begin(), file.Data.end()), name, content)) return false;
    const std::string localPath = folder + "/" + name;
    if (!plat::WriteFileAtomic(localPath, content)) return false;

    VxDatabasePtr database;
    if (type == VxDatabase::kTypeA2l)
        database = std::make_shared<VxA2lDatabase>();
    else
        database = std::make_shared<VxDbcDatabase>();
    // Nobody else knows the new database yet, so it may load on this thread.
    if (!database->loadFromFile(QString::fromStdWString(plat::PathFromNative(localPath)))) return false;
    // Set before registration, so the manager and the loaded callback already find the channel in
    // place.
    database->setChannel(m_context.channel);
    // Registering and the callback share one UI-thread call, so loaded runs with the database
    // already in the manager. The captures by reference need this call to wait for its end.
    RunOnUiThread([&] {
        CDatabaseManger::instance().registerDatabase(database);
        if (loaded) loaded(database);
    });
    return true;
}

// Order: A2L file, DBC file, document, then the library if the document enables it. A failure ends
// the job without removing what was already sent. The document is only borrowed and must outlive
// the job.
void CSignalRecordTransfer::SendRecordConfigJob(std::promise<int> result, const cJSON* document) {
    auto run = [&]() -> bool {
        // An unnamed database is skipped here, because UploadDatabaseFile would report an empty
        // name as a failure.
        if (!m_context.a2lDatabaseName.empty() &&
            !UploadDatabaseFile(QString::fromStdString(m_context.a2lDatabaseName)))
            return false;
        if (!m_context.dbcDatabaseName.empty() &&
            !UploadDatabaseFile(QString::fromStdString(m_context.dbcDatabaseName)))
            return false;
        if (!PutBytes(CSignalRecordDocument::DocumentPath(m_context.channel), PrintJson(document))) return false;
        if (!SeedKeyEnabled(document)) return true;
        std::string library;
        if (m_context.seedKeyPath.empty() || !plat::ReadFileBytes(m_context.seedKeyPath, library) || library.empty())
            return false;
        return PutBytes(CSignalRecordDocument::SeedKeyFilePath(m_context.channel), library);
    };
    // Every early return of the lambda ends up here, so the promise is fulfilled exactly once.
    result.set_value(run() ? 1 : 0);
}

// Runs in stages: read the document, fetch the library, wait for cleared, then load the databases.
// Each way out sets all three promises, documentBytes before result, so whoever sees the result
// can take the bytes without waiting.
void CSignalRecordTransfer::FetchRecordConfigJob(std::promise<int> documentRead, std::promise<int> result,
                                                 std::promise<std::vector<std::uint8_t>> documentBytes,
                                                 std::shared_future<void> cleared, DatabaseLoaded loaded) {
    DeviceFileTransfer file;
    file.Path = CSignalRecordDocument::DocumentPath(m_context.channel);
    const bool read = GetDeviceFile(m_link, file);
    // Answered before the wait on cleared further down, so the caller can learn that the document
    // was read while this job still blocks there.
    documentRead.set_value(read ? 1 : 0);
    if (!read) {
        documentBytes.set_value({});
        result.set_value(0);
        return;
    }

    m_jobFolder = SignalTempDir::NewJobFolder();
    std::vector<std::uint8_t> bytes = file.Data;
    JsonDocPtr document = ParseJsonLocked(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // A library that cannot be fetched or stored does not fail the job; the document then keeps
    // its seedKey entry as the device sent it.
    if (document && SeedKeyEnabled(document.get()) && !m_jobFolder.empty()) {
        DeviceFileTransfer library;
        library.Path = CSignalRecordDocument::SeedKeyFilePath(m_context.channel);
        const std::string localPath = m_jobFolder + "/seedKey.so";
        if (GetDeviceFile(m_link, library) && WritePrivateFile(localPath, library.Data)) {
            cJSON* protocol = cJSON_GetObjectItemCaseSensitive(
                cJSON_GetObjectItemCaseSensitive(document.get(), "XcpConfigInfo"), "ProtocolConfig");
            // The old entry has to go first, because cJSON appends a new item even if the name
            // exists. The new one points to the local copy.
            cJSON_DeleteItemFromObjectCaseSensitive(protocol, "seedKey");
            cJSON_AddStringToObject(protocol, "seedKey", localPath.c_str());
            const std::string text = PrintJson(document.get());
            // The bytes are reprinted only in this case; otherwise the caller gets exactly what
            // the device sent.
            bytes.assign(text.begin(), text.end());
        }
    }

    // A future without shared state means there is nothing to wait for, and loading starts at
    // once.
    if (cleared.valid()) {
        // A dialog that went away (or gave up) drops its promise: nothing is loaded then.
        try {
            cleared.get();
        } catch (const std::future_error&) {
            // The document is still delivered, although the result is 0.
            documentBytes.set_value(std::move(bytes));
            result.set_value(0);
            return;
        }
    }

    int outcome = 1;
    const cJSON* database = cJSON_GetObjectItemCaseSensitive(document.get(), "DataBase");
    // Only the presence of the entry counts: the full database comes from its own device file, not
    // from the extract in the document.
    if (cJSON_GetObjectItemCaseSensitive(database, "A2LSerializedData"))
        outcome = DownloadDatabaseFile(VxDatabase::kTypeA2l, m_jobFolder, loaded) ? 1 : 0;
    // Skipped after a failed A2L download. If this second download fails, the result is 0, yet the
    // A2L database registered before it stays.
    if (outcome == 1 && cJSON_GetObjectItemCaseSensitive(database, "DBCData"))
        outcome = DownloadDatabaseFile(VxDatabase::kTypeDbc, m_jobFolder, loaded) ? 1 : 0;
    documentBytes.set_value(std::move(bytes));
    result.set_value(outcome);
}
