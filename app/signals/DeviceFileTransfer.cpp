/*
 * Builds the JSON requests for reading and writing one device file and runs each transfer as two
 * exchanges over the link. Subcommand 0 carries the JSON request, 1 fetches the content and 2
 * sends it. A put passes on the length and MD5 exactly as the struct holds them, so they must be
 * filled beforehand, as MakeDeviceFile does. A get overwrites them from the device's reply and
 * keeps the content only after both agree with it.
 */
#include "app/signals/DeviceFileTransfer.h"

#include "foundation/Md5.h"
#include "app/config/JsonParseLock.h"

#include <cjson/cJSON.h>

#include <strings.h>

namespace {

// Takes over the request and frees it once printed, so the callers can return early without any
// cleanup.
std::string PrintRequest(cJSON* request) {
    std::string out = PrintJson(request);
    cJSON_Delete(request);
    return out;
}

const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

}  // namespace

DeviceFileTransfer MakeDeviceFile(const std::string& path, std::string_view bytes) {
    DeviceFileTransfer file;
    file.Path = path;
    file.Data.assign(bytes.begin(), bytes.end());
    file.Size = static_cast<std::int32_t>(bytes.size());
    file.MD5 = Md5BufferHex(bytes.data(), static_cast<int>(bytes.size()));
    return file;
}

bool PutDeviceFile(IDeviceFileLink& link, const DeviceFileTransfer& file) {
    cJSON* request = cJSON_CreateObject();
    cJSON_AddNumberToObject(request, "IsGet", 0);
    cJSON_AddStringToObject(request, "Path", file.Path.c_str());
    cJSON_AddStringToObject(request, "MD5", file.MD5.c_str());
    cJSON_AddNumberToObject(request, "Size", file.Size);
    const std::string text = PrintRequest(request);
    if (!link.DeviceTakesFiles()) return false;
    if (!link.SendRequest(kDeviceFileCommand, 0, Bytes(text), static_cast<int>(text.size()))) return false;
    if (file.Data.empty()) return false;
    return link.SendRequest(kDeviceFileCommand, 2, file.Data.data(), static_cast<int>(file.Data.size()));
}

bool GetDeviceFile(IDeviceFileLink& link, DeviceFileTransfer& file) {
    cJSON* request = cJSON_CreateObject();
    cJSON_AddNumberToObject(request, "IsGet", 1);
    cJSON_AddStringToObject(request, "Path", file.Path.c_str());
    const std::string text = PrintRequest(request);
    if (!link.DeviceTakesFiles()) return false;

    std::vector<std::uint8_t> answer;
    if (!link.RequestWithResponse(kDeviceFileCommand, 0, Bytes(text), static_cast<int>(text.size()), answer) ||
        answer.empty())
        return false;
    JsonDocPtr reply = ParseJsonLocked(std::string_view(reinterpret_cast<const char*>(answer.data()), answer.size()));
    const cJSON* size = cJSON_GetObjectItemCaseSensitive(reply.get(), "Size");
    const cJSON* md5 = cJSON_GetObjectItemCaseSensitive(reply.get(), "MD5");
    if (!cJSON_IsObject(reply.get()) || !size || !md5) return false;
    const double declared = cJSON_IsNumber(size) ? size->valuedouble : 0.0;
    const std::string expectedMd5 = cJSON_IsString(md5) && md5->valuestring ? md5->valuestring : "";
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    // 2147483647 still fits the 32-bit Size, 2147483648 does not.
    if (!(declared >= 0 && declared <= 0x7FFFFFFF)) return false;
    file.Size = static_cast<std::int32_t>(declared);
    file.MD5 = expectedMd5;
    // From here on a failed get leaves Data empty, while Size and MD5 already hold the reply's
    // values.
    file.Data.clear();
    // Has to return before the second exchange, because RequestWithResponse reports an empty
    // answer as a failure.
    if (file.Size == 0) return true;

    std::vector<std::uint8_t> content;
    if (!link.RequestWithResponse(kDeviceFileCommand, 1, nullptr, 0, content)) return false;
    if (content.size() != static_cast<std::size_t>(file.Size)) return false;
    const std::string actual = Md5BufferHex(reinterpret_cast<const char*>(content.data()), static_cast<int>(content.size()));
    // Only the first 32 characters are compared; a shorter MD5 in the reply is refused outright.
    if (expectedMd5.size() < 32 || strncasecmp(actual.c_str(), expectedMd5.c_str(), 32) != 0) return false;
    file.Data = std::move(content);
    return true;
}
