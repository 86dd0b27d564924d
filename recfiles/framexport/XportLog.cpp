#include "recfiles/framexport/XportLog.h"

#include "platform/DebugOutput.h"
#include "platform/NumText.h"
#include "platform/ProfileIni.h"
#include "platform/ProgramDir.h"
#include "platform/LogSink.h"

#include <sys/types.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace framexport {
namespace {

constexpr long long kLogSizeLimit = 50000000;
constexpr std::size_t kEntrySize = 512;

std::atomic<IFrameXport::IOnTransDataListener*> g_listener{nullptr};

class XportLogFile {
public:
    XportLogFile() : file_(plat::GetDataDir() + "framexport.log", "a+", kLogSizeLimit) {
        plat::OutputDebugString(
            ("Log file:" + file_.path() + (file_.IsOpen() ? " open success!\n" : " open failed!\n")).c_str());
        if (file_.IsOpen()) Append("================= Logging =================\n");
    }
    void Append(const char* text) { file_.Append({plat::LogTimeStamp(), text}); }
    const std::string& path() const { return file_.path(); }

private:
    plat::CappedLogFile file_;
};

XportLogFile& LogFile() {
    static XportLogFile log;
    return log;
}

}  // namespace

XportSettings::XportSettings() { Reload(); }

XportSettings& XportSettings::Instance() {
    static XportSettings settings;
    return settings;
}

void XportSettings::Reload() {
    auto value = plat::ReadProfileString(plat::LocateProgramFile("language/config.ini"), L"LAST", L"Sel");
    selection_ = value ? plat::ParseIntPrefix(*value) : 0;
}

int XportSettings::Selection() const { return selection_; }

std::wstring XportSettings::GetString(int key) const {
    const bool chinese = selection_ == 0;
    switch (key) {
    case kMsgReading: return chinese ? L"正在读: " : L"Reading: ";
    case kMsgWriting: return chinese ? L"正在写: " : L"Writing: ";
    default: return L"NULL";
    }
}

XportNotifier& XportNotifier::Instance() {
    static XportNotifier notifier;
    return notifier;
}

void XportNotifier::SetListener(IFrameXport::IOnTransDataListener* listener) { g_listener.store(listener); }

void XportNotifier::ClearListener(IFrameXport::IOnTransDataListener* listener) {
    g_listener.compare_exchange_strong(listener, nullptr);
}

void XportNotifier::Notify(const std::wstring& text) {
    if (auto* listener = g_listener.load()) listener->OnMessage(text.c_str());
}

void TraceLine(const char* function, unsigned line, const char* format, ...) {
    char entry[kEntrySize];
    int head = std::snprintf(entry, sizeof(entry), "%s: DBG: %s<%u>: ", "framexport", function ? function : "", line);
    if (head >= 0 && static_cast<std::size_t>(head) < sizeof(entry) - 1) {
        va_list args;
        va_start(args, format);
        std::string body = plat::FormatV(format, args);  // C locale, whatever the process set
        va_end(args);
        std::snprintf(entry + head, sizeof(entry) - head, "%s", body.c_str());
    }
    plat::OutputDebugString(entry);
    LogFile().Append(entry);
}

std::string TraceLogPath() { return LogFile().path(); }

}  // namespace framexport
