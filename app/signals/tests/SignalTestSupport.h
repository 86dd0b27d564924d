#pragma once
// Helpers of the signal tests: a device that keeps files (behind the file link), message
// boxes that are recorded instead of shown, fresh registries, and small DBC and A2L texts.
#include "foundation/Md5.h"
#include "app/kit/MessageBoxHost.h"
#include "app/signals/DatabaseManger.h"
#include "app/signals/IDeviceFileLink.h"
#include "app/signals/SelectSignalsManger.h"

#include <cjson/cJSON.h>

#include <map>
#include <string>
#include <vector>

namespace sigtest {

// Records every box; answers OK.
class RecordingBoxes : public IMessageBoxHost {
public:
    RecordingBoxes() { previous_ = SetMessageBoxHost(this); }
    ~RecordingBoxes() override { SetMessageBoxHost(previous_); }
    int Show(QWidget*, const std::wstring& caption, const std::wstring& text, UINT) override {
        shown.push_back({caption, text});
        return IDOK;
    }
    std::vector<std::pair<std::wstring, std::wstring>> shown;

private:
    IMessageBoxHost* previous_ = nullptr;
};

// Empties both process-wide registries (their listeners stay, as in the program).
inline void ResetRegistries() {
    SelectSignalsManger::instance().clearSelections();
    CDatabaseManger::instance().clear();
}

// A TERVIXFD device as the file command sees it: a request (sub-command 0) names a file
// to get or announces a put; a get's content comes with sub-command 1, a put's with 2.
class FakeDevice : public IDeviceFileLink {
public:
    struct Call {
        int sub;
        std::string payload;
    };

    bool DeviceTakesFiles() override { return tervixFd; }

    bool SendRequest(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length) override {
        const std::string text(reinterpret_cast<const char*>(payload), length > 0 ? length : 0);
        calls.push_back({sub, text});
        if (cmd != 12 || failSend) return false;
        if (sub == 0) {
            cJSON* request = cJSON_ParseWithLength(text.data(), text.size());
            const cJSON* path = cJSON_GetObjectItem(request, "Path");
            pendingPut = cJSON_IsString(path) ? path->valuestring : "";
            cJSON_Delete(request);
            return true;
        }
        if (sub == 2) {
            files[pendingPut] = text;
            return true;
        }
        return false;
    }

    bool RequestWithResponse(std::uint8_t cmd, std::uint8_t sub, const std::uint8_t* payload, int length,
                             std::vector<std::uint8_t>& answer) override {
        const std::string text(reinterpret_cast<const char*>(payload), payload && length > 0 ? length : 0);
        calls.push_back({sub, text});
        std::string out;
        if (cmd == 12 && sub == 0) {
            cJSON* request = cJSON_ParseWithLength(text.data(), text.size());
            const cJSON* path = cJSON_GetObjectItem(request, "Path");
            pendingGet = cJSON_IsString(path) ? path->valuestring : "";
            cJSON_Delete(request);
            if (!replyOverride.empty()) {
                out = replyOverride;
            } else if (files.count(pendingGet)) {
                const std::string& content = files[pendingGet];
                std::string md5 = Md5BufferHex(content.data(), static_cast<int>(content.size()));
                if (upperCaseMd5)
                    for (char& c : md5) c = static_cast<char>(toupper(c));
                out = "{\"Size\": " + std::to_string(content.size()) + ", \"MD5\": \"" + md5 + "\"}";
            }
        } else if (cmd == 12 && sub == 1) {
            out = contentOverride.empty() && files.count(pendingGet) ? files[pendingGet] : contentOverride;
        }
        answer.assign(out.begin(), out.end());
        return !answer.empty();
    }

    bool tervixFd = true;
    bool failSend = false;
    bool upperCaseMd5 = false;
    std::string replyOverride;    // the answer to every get request
    std::string contentOverride;  // the content of every get
    std::map<std::string, std::string> files;
    std::vector<Call> calls;

private:
    std::string pendingPut;
    std::string pendingGet;
};

// Three messages, the second without signals; Speed is a float signal.
inline const char* kSmallDbc =
    "VERSION \"\"\n"
    "\n"
    "NS_ :\n"
    "\tCM_\n"
    "\tSIG_VALTYPE_\n"
    "\n"
    "BS_:\n"
    "\n"
    "BU_: ECU\n"
    "\n"
    "BO_ 100 EngineData: 8 ECU\n"
    " SG_ Speed : 0|32@1- (0.5,0) [0|250] \"km/h\" Vector__XXX\n"
    " SG_ Gear : 32|8@1+ (1,0) [0|8] \"\" Vector__XXX\n"
    "\n"
    "BO_ 200 Empty: 8 ECU\n"
    "\n"
    "BO_ 2147484000 Extended: 8 ECU\n"
    " SG_ Mode : 0|2@1+ (1,0) [0|3] \"\" Vector__XXX\n"
    "\n"
    "CM_ SG_ 100 Speed \"Vehicle speed\";\n"
    "VAL_ 2147484000 Mode 0 \"off\" 1 \"on\" ;\n"
    "SIG_VALTYPE_ 100 Speed : 1;\n";

inline std::string WrapA2lModule(const std::string& body) {
    return "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n" + body + "\n/end MODULE\n/end PROJECT\n";
}

inline std::string A2lMeasurement(const std::string& name, const std::string& extra = "",
                                  const std::string& conversion = "NO_COMPU_METHOD") {
    return "/begin MEASUREMENT " + name + " \"" + name + " text\" UWORD " + conversion + " 0 0 0 100 " + extra +
           " /end MEASUREMENT\n";
}

}  // namespace sigtest
