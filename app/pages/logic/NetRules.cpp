/*
 * Decides what the network dialogs offer for a model and checks or limits what was entered.
 * Choices come from fixed tables filtered by the model's traits or its model row. CheckNetInfo and
 * CheckForwarder test a record in a fixed order and stop at the first failure, returning the
 * string id to show, with 0 meaning that all checks passed. Dotted addresses for the multicast
 * check go through ParseDotted, which has one body for wide and narrow text.
 */
#include "app/pages/logic/NetRules.h"

#include "app/device/NetAddressHelpers.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"

#include <algorithm>

namespace {

constexpr int kChannels24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr int kChannels5[] = {36, 40, 44, 48, 149, 153, 157, 161, 165};
constexpr int kChannels5Ap[] = {40, 149, 153, 161};  // a model whose access point runs on 5 GHz
constexpr ComboItem kEncryptOptions[] = {{0, 673}, {1, 674}};
constexpr ComboItem kIfaceOptions[] = {{1, 831}, {2, 832}, {3, 851}};
constexpr ComboItem kBufferOptions[] = {{0, 921}, {1, 922}};

constexpr UINT kStrShortWifiPassword = 748;
constexpr UINT kStrBadMask = 1255;
constexpr UINT kStrBadIp = 1256;
constexpr UINT kStrBadGateway = 1257;
constexpr UINT kStrBadDns = 1258;
constexpr UINT kStrNoTarget = 1038;
constexpr UINT kStrBadMulticast = 1039;
constexpr UINT kStrReservedMulticast = 1083;
constexpr UINT kStrTimeoutHint = 965;
constexpr UINT kStrEthernet = 1077;
constexpr UINT kStr4G = 1073;
constexpr UINT kStrWifi = 1293;
constexpr UINT kStrCarEthernet = 920;
constexpr UINT kStrTcpServer = 1024;
constexpr UINT kStrTcpClient = 1025;

constexpr size_t kMinWpaPassword = 8;
constexpr size_t kMaxSsid = 31;

// The four address checks of one interface; 0 when all pass.
UINT CheckInterface(const std::wstring& ip, const std::wstring& mask, const std::wstring& gateway,
                    const std::wstring& dns) {
    if (!IsValidSubnetMask(Ipv4TextToU32(mask))) return kStrBadMask;
    if (!IsValidHostIp(Ipv4TextToU32(ip))) return kStrBadIp;
    if (!IsValidHostIp(Ipv4TextToU32(gateway))) return kStrBadGateway;
    if (!IsValidHostIp(Ipv4TextToU32(dns))) return kStrBadDns;
    return 0;
}

template <class Ch>
std::uint32_t ParseDotted(std::basic_string_view<Ch> text) {
    constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;
    std::uint32_t value = 0;
    size_t i = 0;
    for (int field = 0; field < 4; ++field) {
        if (field > 0) {
            if (i >= text.size() || text[i] != '.') return kInvalid;
            ++i;
        }
        unsigned number = 0;
        size_t digits = 0;
        // Stopping after four digits keeps number at 9999 or less, so it cannot overflow, while
        // the fourth digit still makes the check below refuse the field. Thus 001 reads as 1, but
        // 0001 is invalid.
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4; ++i, ++digits)
            number = number * 10 + static_cast<unsigned>(text[i] - '0');
        if (digits == 0 || digits > 3 || number > 255) return kInvalid;
        value = value << 8 | number;
    }
    // Characters left over after the fourth field, even a space, make the whole text invalid.
    return i == text.size() ? value : kInvalid;
}

}  // namespace

// Network device set-up -------------------------------------------------------------------------

NetSetupCaps GetNetSetupCaps(int model) {
    const ModelTraits& t = GetModelTraits(model);
    // The values are matched to the members of NetSetupCaps by position, and as all are bool, a
    // changed order would still compile.
    return {t.SetupWifi, t.Setup5g, t.SetupLte, t.SetupNtp};
}

std::span<const int> WifiChannels(bool band5g) {
    if (band5g) return kChannels5;
    return kChannels24;
}

std::span<const int> WifiChannelsOfType(bool band5g, int type) {
    if (band5g && GetModelTraits(type).Wifi5gAccessPoint) return kChannels5Ap;
    return WifiChannels(band5g);
}

int DefaultWifiChannel(bool band5g) { return band5g ? 153 : 5; }

std::span<const ComboItem> WifiEncryptOptions() { return kEncryptOptions; }
std::span<const ComboItem> DefaultIfaceOptions() { return kIfaceOptions; }

bool IsValidSubnetMask(std::uint32_t mask) {
    // Ones then zeros: the inverted mask plus one is a power of two (or 0 for all ones).
    const std::uint32_t inverted = ~mask;
    return mask != 0 && (inverted & (inverted + 1)) == 0;
}

FirstOctetFix FixFirstOctet(int typed, bool refuseLoopback) {
    // 223 is the last first octet below the multicast range, which starts at 224.
    if (typed > 223) return {223, true};
    if (typed <= 0 || (refuseLoopback && typed == 127)) return {1, true};
    return {typed, false};
}

std::wstring TrimSsid(const std::wstring& ssid) {
    constexpr wchar_t kTrimmed[] = L"=;\\";
    const size_t first = ssid.find_first_not_of(kTrimmed);
    // Text made up only of trimmed characters has to leave here, because substr would throw on
    // npos.
    if (first == std::wstring::npos) return {};
    std::wstring out = ssid.substr(first, ssid.find_last_not_of(kTrimmed) - first + 1);
    // Cutting after the trim keeps leading separators from using up part of the 31 characters.
    if (out.size() > kMaxSsid) out.resize(kMaxSsid);
    return out;
}

NetInfoCheck CheckNetInfo(const NetInfoRecord& r) {
    if (r.WifiEnable && r.WifiEncrypt == 1 && r.WifiPasswd.size() < kMinWpaPassword)
        return {kStrShortWifiPassword, LoadLangString(kStrShortWifiPassword)};
    // WiFi is checked before the wired side, so when both are bad only the WiFi message is
    // returned. Addresses of an interface that is off or uses DHCP are not looked at.
    if (r.WifiEnable && r.WifiDhcpOff)
        if (UINT id = CheckInterface(r.WifiIp, r.WifiMask, r.WifiGateway, r.WifiDns))
            return {id, L"WIFI " + LoadLangString(id)};
    if (r.DhcpOff)
        if (UINT id = CheckInterface(r.Ip, r.Mask, r.Gateway, r.Dns)) return {id, L"LAN " + LoadLangString(id)};
    return {};
}

// Forwarding rules ---------------------------------------------------------------------------------

std::uint32_t ParseDottedIpv4(const std::wstring& text) { return ParseDotted(std::wstring_view(text)); }
std::uint32_t ParseDottedIpv4(const std::string& text) { return ParseDotted(std::string_view(text)); }

UINT CheckMulticast(const std::wstring& text) {
    const std::uint32_t a = ParseDottedIpv4(text);
    // Unreadable text arrives as 0xFFFFFFFF, which lies above the upper bound, so it needs no test
    // of its own.
    if (a < 0xE0000000u || a > 0xEFFFFFFFu) return kStrBadMulticast;
    if (a <= 0xE0000002u) return kStrReservedMulticast;
    return 0;
}

UINT CheckForwarder(const CANFDForwarderCfg& rule) {
    // Applies to UDP with multicast on as well: an empty RemoteIP is reported before the group
    // address is looked at.
    if (rule.Mode != ForwardTcpServer && rule.RemoteIP.empty()) return kStrNoTarget;
    if (rule.Mode == ForwardUdp && rule.MutiEn) return CheckMulticast(AnsiToWide(rule.MutiAddr));
    return 0;
}

int ClampForwardTimeout(std::int64_t typed) {
    // Zero has to leave before the clamp, which would raise it to 100. Other values are limited
    // while still 64 bits wide, so a huge number ends at 65535 instead of wrapping; 50 and
    // negative values end at 100.
    if (typed == 0) return 0;
    return static_cast<int>(std::clamp<std::int64_t>(typed, 100, 65535));
}

std::wstring ForwardTimeoutHint(int timeout) {
    // Widened before multiplying so that no int can overflow; 100 is shown as 1000.
    return LangTextWith(kStrTimeoutHint, L"%d", std::to_wstring(static_cast<std::int64_t>(timeout) * 10));
}

int ForwardLocalPortMin(int mode) { return mode == ForwardTcpClient ? 0 : 1; }

std::vector<ComboItem> ForwarderInterfaces(int type, bool modify) {
    const DeviceModelRow* row = ModelRowOf(type);
    // The null test comes before each use of row, so a type without a row is never dereferenced.
    const bool ethernet = !modify || !row || row->HasEthernet != 0;
    const bool mobile = !row || row->HasMobile != 0;
    const bool wifi = !row || row->HasWifi != 0;
    std::vector<ComboItem> out;
    if (ethernet) out.push_back({1, kStrEthernet});
    if (mobile) out.push_back({2, kStr4G});
    if (wifi) out.push_back({3, kStrWifi});
    return out;
}

std::vector<ComboItem> ForwarderProtocols(int type) {
    if (IsCanFdUsbModel(type)) return {{0, 130}, {2, 172}};
    return {{0, 130}, {1, 131}, {2, 172}};
}

std::span<const ComboItem> ForwarderBufferOptions() { return kBufferOptions; }

std::wstring ForwarderModeText(int mode) {
    switch (mode) {
        case ForwardTcpServer: return LoadLangString(kStrTcpServer);
        case ForwardTcpClient: return LoadLangString(kStrTcpClient);
        case ForwardUdp: return L"UDP";
        default: return {};
    }
}

std::wstring ForwarderNicText(int nic) {
    switch (nic) {
        case 2: return LoadLangString(kStr4G);
        case 3: return LoadLangString(kStrWifi);
        case 10: return LoadLangString(kStrCarEthernet);
        default: return LoadLangString(kStrEthernet);
    }
}

std::array<std::wstring, 6> ForwarderRowTexts(int position, const CANFDForwarderCfg& rule) {
    // Names the two modes with a target instead of excluding the server, so an unknown mode also
    // gets empty target cells beside its empty mode text.
    const bool target = rule.Mode == ForwardTcpClient || rule.Mode == ForwardUdp;
    return {std::to_wstring(position),
            ForwarderModeText(rule.Mode),
            ForwarderNicText(rule.NICSel),
            std::to_wstring(rule.LocalPort),
            target ? AnsiToWide(rule.RemoteIP) : std::wstring(),
            target ? std::to_wstring(rule.RemotePort) : std::wstring()};
}

bool AllForwardersEnabled(const std::vector<CANFDForwarderCfg>& rules) {
    return std::all_of(rules.begin(), rules.end(), [](const CANFDForwarderCfg& r) { return r.Enable != 0; });
}
