/*
 * Names a channel's files on the device and builds the parts of its recording document. The two
 * data builders look up the context's database in the database registry, narrow it to the signals
 * selected under the same name and return the result as a Base64 cJSON string. BuildDocument then
 * joins these strings with the XCP settings. Ownership moves along with the nodes: a builder's
 * result belongs to the caller until BuildDocument takes it, and the returned root must be freed
 * with cJSON_Delete.
 */
#include "app/signals/SignalRecordDocument.h"

#include "SerializeA2l.pb.h"
#include "foundation/Base64.h"
#include "app/a2l/A2lDatabase.h"
#include "app/a2l/A2lProtoExporter.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/DbcExtractFilter.h"
#include "app/signals/DeviceFileTransfer.h"
#include "app/signals/SelectSignalsManger.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxA2lSignal.h"
#include "platform/FileUtil.h"
#include "platform/QtFileNames.h"

#include <cjson/cJSON.h>

namespace {

// For "a2l_CAN" and channel 3 this gives /etc/signal_record/a2l_CAN3; callers add an extension
// where one is needed.
std::string ChannelPath(const char* name, int channel) {
    return std::string(kSignalRecordFolder) + name + std::to_string(channel);
}

}  // namespace

std::string CSignalRecordDocument::DocumentPath(int channel) { return ChannelPath("recordConfig_CAN", channel) + ".json"; }
std::string CSignalRecordDocument::A2lFilePath(int channel) { return ChannelPath("a2l_CAN", channel); }
std::string CSignalRecordDocument::DbcFilePath(int channel) { return ChannelPath("dbc_CAN", channel); }
std::string CSignalRecordDocument::SeedKeyFilePath(int channel) { return ChannelPath("seedKey_CAN", channel) + ".so"; }
// Puts a prefix before the transfer path: channel 3 gives
// /opt/tervixfd/etc/signal_record/seedKey_CAN3.so, while the file transfer itself uses the path
// without the prefix.
std::string CSignalRecordDocument::SeedKeyDevicePath(int channel) { return "/opt/tervixfd" + SeedKeyFilePath(channel); }

std::string CSignalRecordDocument::DatabaseFilePath(int type, int channel) {
    if (type == VxDatabase::kTypeA2l) return A2lFilePath(channel);
    if (type == VxDatabase::kTypeDbc) return DbcFilePath(channel);
    return {};
}

cJSON* CSignalRecordDocument::BuildA2lSerializedData(const SignalRecordContext& context) {
    if (context.a2lDatabaseName.empty()) return nullptr;
    // The cast also yields null when the name belongs to a database of another type.
    const auto database = std::dynamic_pointer_cast<VxA2lDatabase>(
        CDatabaseManger::instance().findDatabasePtr(QString::fromStdString(context.a2lDatabaseName)));
    if (!database) return nullptr;

    // The device gets the whole module but only the selected characteristics and
    // measurements.
    A2lAsap2 model = database->a2lDatabase().model();
    const QList<IVxSignalPtr> selected = SelectSignalsManger::instance().signalList(context.a2lDatabaseName);
    // Works on the local copy of the model, so emptying the lists leaves the loaded database
    // untouched. With nothing selected the modules stay without characteristics and measurements,
    // and a string is still returned, unlike in BuildDbcData.
    for (A2lModule& module : model.project.modules) {
        module.characteristics.clear();
        module.measurements.clear();
        for (const IVxSignalPtr& signal : selected) {
            const auto* a2lSignal = dynamic_cast<const VxA2lSignal*>(signal.get());
            const A2lSignalNode* node = a2lSignal ? a2lSignal->signalNode() : nullptr;
            // Signals go only into the module they come from; one that is not an A2L signal, or
            // has no node, is skipped.
            if (!node || node->module != module.name) continue;
            if (node->kind == A2lSignalKind::Characteristic && node->characteristic())
                module.characteristics.push_back(*node->characteristic());
            else if (node->kind == A2lSignalKind::Measurement && node->measurement())
                module.measurements.push_back(*node->measurement());
        }
    }
    SerializeA2l::ASAP2 message;
    ExportA2lToProto(model, message);
    const std::string bytes = message.SerializeAsString();
    return cJSON_CreateString(
        Base64EncodeBytes(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), false).c_str());
}

cJSON* CSignalRecordDocument::BuildDbcData(const SignalRecordContext& context) {
    if (context.dbcDatabaseName.empty()) return nullptr;
    const VxDatabasePtr database =
        CDatabaseManger::instance().findDatabasePtr(QString::fromStdString(context.dbcDatabaseName));
    if (!database) return nullptr;
    const QList<IVxSignalPtr> selected = SelectSignalsManger::instance().signalList(context.dbcDatabaseName);
    if (selected.isEmpty()) return nullptr;
    std::string text;
    // The text is read again from disk, so the extract follows the file as it is now, not as it
    // was when loaded.
    if (!plat::ReadFileBytes(plat::PathToNative(plat::WideFromQt(database->path())), text)) return nullptr;

    std::vector<std::string> names;
    // The filter is given the short names, whereas the selection tells its signals apart by full
    // name.
    for (const IVxSignalPtr& s : selected) names.push_back(s->name().toStdString());
    const std::string extract = DbcExtractFilter(names).Filter(text);
    return cJSON_CreateString(
        Base64EncodeBytes(reinterpret_cast<const BYTE*>(extract.data()), static_cast<unsigned>(extract.size()), false)
            .c_str());
}

cJSON* CSignalRecordDocument::BuildDocument(cJSON* xcpConfig, cJSON* a2lData, cJSON* dbcData) {
    cJSON* root = cJSON_CreateObject();
    if (xcpConfig) cJSON_AddItemToObject(root, "XcpConfigInfo", xcpConfig);
    cJSON* database = cJSON_CreateObject();
    if (a2lData) cJSON_AddItemToObject(database, "A2LSerializedData", a2lData);
    if (dbcData) cJSON_AddItemToObject(database, "DBCData", dbcData);
    // Added even when it is empty, so without any part the document is {"DataBase":{}}.
    cJSON_AddItemToObject(root, "DataBase", database);
    return root;
}
