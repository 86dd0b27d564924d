/*
 * Holds the decisions behind file transfers from a device and firmware updates: message ids,
 * target paths, progress figures, and when to stop polling. An update calls StartTransfer, then
 * OnProgress until the step is no longer Going; StartVerify then opens the second phase, with
 * OnStateReadFailed and OnCheckTick as its limits. Both phases count failed reads in m_failed, and
 * g_lastProgress is shared by all CFirmwarePoll objects.
 */
#include "app/pages/logic/DeviceJobRules.h"

#include "app/config/IDeviceMgr.h"
#include "foundation/LangResource.h"
#include "platform/NumText.h"

#include <vector>

namespace {

// The last progress value any update read.
int g_lastProgress = -1;

}  // namespace

UINT TransferStateTextId(int state) {
    switch (state) {
    case kTransferListEmpty: return 723;
    case kTransferFolderEmpty: return 722;
    case kTransferStarted: return 724;
    case kTransferEnded: return 725;
    case kTransferUserStop: return 726;
    case kTransferNoMemory: return 727;
    case kTransferCommFailed: return 728;
    default: return 0;
    }
}

// Rebuilds the path from its parts, dropping empty ones and ".", so a leading separator does not
// replace the folder: "/out" with "/a//./b.txt" gives "/out/a/b.txt". A control character, a ".."
// part or a path without any name yields a default target.
DeviceFileTarget ResolveDeviceFileTarget(const std::wstring& folder, const std::wstring& devicePath) {
    std::vector<std::wstring> parts;
    std::wstring part;
    auto endPart = [&] {
        if (!part.empty() && part != L".") parts.push_back(part);
        part.clear();
    };
    for (wchar_t c : devicePath) {
        if (c == L'/' || c == L'\\') {
            endPart();
            continue;
        }
        if (c < 0x20 || c == 0x7F) return {};
        part.push_back(c);
    }
    endPart();
    if (parts.empty()) return {};
    for (const std::wstring& p : parts)
        if (p == L"..") return {};

    // Trailing separators are removed so that joining adds exactly one; the size test keeps a bare
    // "/".
    DeviceFileTarget target{true, folder};
    while (target.path.size() > 1 && (target.path.back() == L'/' || target.path.back() == L'\\')) target.path.pop_back();
    for (const std::wstring& p : parts) {
        // The root already ends in a separator: "/" and "a" give "/a", not "//a".
        if (target.path != L"/") target.path.push_back(L'/');
        target.path += p;
    }
    return target;
}

double TransferSpeedKBps(std::uint64_t bytes, std::int64_t elapsedMs) {
    // Counting no time as 1 ms avoids a division by zero: 1024 bytes then give 1000 KB/s.
    if (elapsedMs <= 0) elapsedMs = 1;
    return static_cast<double>(bytes) / 1024.0 / (static_cast<double>(elapsedMs) / 1000.0);
}

int TransferPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0) return 0;
    // 128 bits: done * 100 cannot overflow.
    return static_cast<int>(static_cast<unsigned __int128>(done) * 100 / total);
}

std::wstring FormatTransferLogLine(const SYSTEMTIME& time, const std::wstring& text) {
    return plat::WFormat(L">%02d:%02d:%02d.%03d  ", time.wHour, time.wMinute, time.wSecond, time.wMilliseconds) + text;
}

// Each value is used once, and equal specs are taken in list order: "%d of %d" with "3" and "7"
// gives "3 of 7". Inserted values are not scanned again, so a "%" inside one stays as it is.
std::wstring FillSpecs(std::wstring_view text,
                       std::initializer_list<std::pair<std::wstring_view, std::wstring>> values) {
    std::vector<bool> used(values.size(), false);
    std::wstring out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != L'%') {
            out.push_back(text[i++]);
            continue;
        }
        if (text.substr(i, 2) == L"%%") {
            out.push_back(L'%');
            i += 2;
            continue;
        }
        size_t k = 0, taken = 0;
        for (const auto& [spec, value] : values) {
            // The first unused entry that fits wins, so a spec that begins with another must stand
            // before it in the list.
            if (!used[k] && text.substr(i, spec.size()) == spec) {
                used[k] = true;
                out += value;
                taken = spec.size();
                break;
            }
            ++k;
        }
        if (taken) {
            i += taken;
        } else {
            // A "%" that fits no unused spec is copied as it stands, and the scan goes on with the
            // next character.
            out.push_back(L'%');
            ++i;
        }
    }
    return out;
}

FirmwareCheck ClassifyFirmwareState(DWORD deviceType, int state) {
    // The same number means different things by device type: 2 is Checking on CAN FD but Failed
    // elsewhere, so the type must be known before a state is judged.
    const bool fd = deviceType == kUsbDevTypeCanFd;
    if (state == (fd ? 4 : 0)) return FirmwareCheck::Verified;
    if (state == (fd ? 2 : 1)) return FirmwareCheck::Checking;
    if (state == (fd ? 3 : 2)) return FirmwareCheck::Failed;
    return FirmwareCheck::Other;
}

DWORD FirmwareStateCodes(const DevConnectInfo& device) {
    return GetConnectionKind(device.ConnKind).OpensDevices ? GetModelDeviceType(device.Model) : 0;
}

// g_lastProgress is not reset, so the first reading of a transfer can already count as a repeat.
void CFirmwarePoll::StartTransfer(bool judgeStall) {
    m_failed = 0;
    m_same = 0;
    m_judgeStall = judgeStall;
}

CFirmwarePoll::Step CFirmwarePoll::OnProgress(std::optional<int> value) {
    // Failed reads add up over the whole transfer, as a good read does not clear them; the one
    // after kMaxFailedReads ends it.
    if (!value) return ++m_failed > kMaxFailedReads ? Step::NoAnswer : Step::Going;
    if (*value == g_lastProgress) {
        ++m_same;
    } else {
        g_lastProgress = *value;
        m_same = 0;
    }
    // Tested before the stall, so a repeated 100 still counts as sent.
    if (*value >= 100) return Step::Sent;
    return m_judgeStall && m_same > kMaxSameProgress ? Step::Stalled : Step::Going;
}

// Clearing m_failed gives the second phase its full allowance; failures left from the transfer
// would otherwise use it up.
void CFirmwarePoll::StartVerify() {
    m_failed = 0;
    m_checkTicks = 0;
}

bool CFirmwarePoll::OnStateReadFailed() { return ++m_failed > kMaxFailedReads; }

// Returns true from tick kMaxCheckTicks + 1 on.
bool CFirmwarePoll::OnCheckTick() { return ++m_checkTicks > kMaxCheckTicks; }
