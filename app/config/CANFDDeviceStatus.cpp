/*
 * Turns a device's status text into a flat record: the text is parsed, its root checked, and the
 * nested groups are then copied into the record's fields. The reader can also be called alone on
 * an object that is already parsed.
 */
#include "app/config/CANFDDeviceStatus.h"

#include "app/config/CANFDJsonValue.h"
#include "app/config/JsonParseLock.h"

#include <cjson/cJSON.h>

void JsonReadDeviceStatus(const cJSON* obj, CANFDDeviceStatus& status) {
    if (!obj) return;
    status.DateTime = JsonReadText(obj, "DateTime");
    status.RunTime = JsonReadU32(obj, "RunTime");
    // Each group is optional, so a record reused between polls keeps the earlier values of a group
    // the new report lacks.
    if (const cJSON* cloud = JsonSection(obj, "Cloud")) {
        status.Connected = JsonReadI32(cloud, "Connected");
        status.UploadNum = JsonReadI32(cloud, "UploadNum");
        status.RcvNum = JsonReadI32(cloud, "RcvNum");
    }
    if (const cJSON* rec = JsonSection(obj, "Recorder")) {
        status.RecordState = JsonReadI32(rec, "RecordState");
        status.StorageState = JsonReadI32(rec, "StorageState");
    }
    if (const cJSON* nic = JsonSection(obj, "NIC")) {
        status.MobileState = JsonReadI32(nic, "MobileState");
        status.MobileSignal = JsonReadI32(nic, "MobileSignal");
        status.MAC = JsonReadText(nic, "MAC");
        status.IP = JsonReadText(nic, "IP");
    }
    if (const cJSON* gps = JsonSection(obj, "GPS")) {
        status.GpsState = JsonReadI32(gps, "State");
        status.NumSat = JsonReadI32(gps, "NumSat");
    }
}

bool ParseDeviceStatus(std::string_view text, CANFDDeviceStatus& status) {
    const JsonDocPtr doc = ParseJsonLocked(text);
    // A failed parse yields null, which cJSON_IsObject also rejects, so one test covers bad text
    // and a root such as an array.
    if (!cJSON_IsObject(doc.get())) return false;
    JsonReadDeviceStatus(doc.get(), status);
    return true;
}
