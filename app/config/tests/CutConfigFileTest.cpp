// Configuration files that lost their end (copied from a card or a device that
// stopped in the middle): a load refuses them or names where they were cut,
// and never reports plain success over values that took their defaults.
//
// LS_CUT_ROUNDS=n cuts every model's file at every line and at n random offsets
// (in CI: every line of one model of each family, a dozen offsets of each).
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "testkit/TestUtil.h"
#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace cuttest {

namespace {

using P = ini::LineProblem;

std::unique_ptr<IDeviceCfg> MakeCfg(int index) {
    switch (GetDeviceCfgClass(index)) {
        case DeviceCfgClass::DTU: return std::make_unique<CDeviceCfgDTU>(index);
        case DeviceCfgClass::DTUMini: return std::make_unique<CDeviceCfgDTUMini>(index);
        case DeviceCfgClass::DTUNet: return std::make_unique<CDeviceCfgDTUNet>(index);
        case DeviceCfgClass::FDJson: return std::make_unique<CDeviceCfgFDJson>(index);
        default: return nullptr;
    }
}

// Everything a loaded configuration holds, as its file form has it.
std::string Held(IDeviceCfg& cfg) {
    if (auto* ini = dynamic_cast<CDeviceCfgIni*>(&cfg)) return ini->BuildFileImage();
    std::string json;
    static_cast<CDeviceCfgFDJson&>(cfg).ToJson(json, CANFDDocForm::File);
    return json;
}

// The shipped default of a model with every whole number one higher (zeros
// become ones), so that a key that falls back to its default shows; as the
// model saves it (a kind or a count changed with it).
std::string VariedFile(int index) {
    const std::string shipped = testkit::ReadFile(kShippedDir + PathToNative(GetModelDefaultConfigFile(index)));
    if (GetDeviceCfgClass(index) == DeviceCfgClass::FDJson) return shipped;
    std::string out;
    for (size_t from = 0; from < shipped.size();) {
        size_t end = shipped.find("\r\n", from);
        end = end == std::string::npos ? shipped.size() : end + 2;
        std::string line = shipped.substr(from, end - from);
        from = end;
        const size_t eq = line.find('=');
        const size_t stop = line.find('\r');
        if (eq != std::string::npos && stop > eq + 1 && stop - eq - 1 <= 6 &&
            std::all_of(line.begin() + static_cast<long>(eq) + 1, line.begin() + static_cast<long>(stop),
                        [](char c) { return c >= '0' && c <= '9'; }))
            line = line.substr(0, eq + 1) + std::to_string(std::stol(line.substr(eq + 1, stop - eq - 1)) + 1) +
                   line.substr(stop);
        out += line;
    }
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("varied.dtu"), out);
    std::unique_ptr<IDeviceCfg> cfg = MakeCfg(index);
    return cfg->LoadFromFile(PathFromNative(dir.file("varied.dtu"))) ? Held(*cfg) : std::string();
}

struct Loaded {
    bool ok = false;
    std::vector<IniUnreadLine> unread;
    std::string held;
};

// What a load of the bytes gives; what it holds when it reports plain success
// (or when asked).
Loaded Load(int index, const std::string& path, const std::string& bytes, bool hold = false) {
    testkit::WriteFile(path, bytes);
    std::unique_ptr<IDeviceCfg> cfg = MakeCfg(index);
    Loaded l;
    l.ok = cfg->LoadFromFile(PathFromNative(path));
    l.unread = cfg->UnreadLines();
    if (hold || (l.ok && l.unread.empty())) l.held = Held(*cfg);
    return l;
}

bool Names(const std::vector<IniUnreadLine>& unread, P problem, const std::wstring& section, const std::wstring& key) {
    return std::any_of(unread.begin(), unread.end(), [&](const IniUnreadLine& u) {
        return u.problem == problem && u.section == section && u.key == key;
    });
}

std::string Told(const std::vector<IniUnreadLine>& unread) {
    std::string out;
    for (const IniUnreadLine& u : unread)
        out += " {" + std::to_string(static_cast<int>(u.problem)) + " " + std::to_string(u.line) + " [" +
               plat::WideToUtf8(u.section) + "] " + plat::WideToUtf8(u.key) + "}";
    return out;
}

constexpr int kKc1 = 0;
constexpr int kKa1 = 2;
constexpr int kKd3 = 7;

}  // namespace

// The cuts the world makes, each named for what it lost.
TEST(CutConfigFile, ACutFileNamesWhereItWasCut) {
    testkit::TempDir dir;
    const std::string path = dir.file("cut.dtu");
    struct Case {
        const char* what;
        int model;
        std::string before;  // the file ends just before this text's first occurrence
        P problem;
        std::wstring section, key;
    };
    const Case cases[] = {
        {"a kd3 file cut before its GPS section", kKd3, "[GPS]\r\n", P::MissingSection, L"GPS", L"GPS"},
        {"cut between two keys of the last section", kKd3, "Enable=1\r\nGPS=1\r\nIface", P::MissingKey, L"Iot", L"Iface"},
        {"cut inside a value", kKa1, "81\r\nRAddr", P::NoLineEnd, L"NET", L"LPort"},
        {"cut inside a key", kKa1, "ort=1081\r\nRAddr", P::NoEquals, L"NET", L"LP"},
        {"cut inside a section line", kKc1, "N1]\r\n", P::NoLineEnd, L"CAN0", L"[CA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = VariedFile(c.model);
        const size_t at = whole.find(c.before);
        ASSERT_NE(at, std::string::npos);
        const Loaded reference = Load(c.model, path, whole);
        ASSERT_TRUE(reference.ok);
        ASSERT_TRUE(reference.unread.empty()) << Told(reference.unread);
        const Loaded cut = Load(c.model, path, whole.substr(0, at), true);
        ASSERT_TRUE(cut.ok);
        EXPECT_NE(cut.held, reference.held);
        EXPECT_TRUE(Names(cut.unread, c.problem, c.section, c.key)) << Told(cut.unread);
    }
}

// A control byte at the end of a value line (a stray byte of a copy) is no
// part of the value: it is dropped, and the line named.
TEST(CutConfigFile, AStrayControlByteEndingAValueIsDroppedAndNamed) {
    testkit::TempDir dir;
    const std::string path = dir.file("stray.dtu");
    std::string text = VariedFile(kKa1);
    const std::string url = "Url=cloud.tervix.example";
    const size_t at = text.find(url);
    ASSERT_NE(at, std::string::npos);
    const Loaded reference = Load(kKa1, path, text);
    text.insert(at + url.size(), "\x05");
    const Loaded stray = Load(kKa1, path, text, true);
    ASSERT_TRUE(stray.ok);
    EXPECT_TRUE(stray.held == reference.held) << FirstDifference(stray.held, reference.held);
    EXPECT_TRUE(Names(stray.unread, P::ControlInValue, L"Iot", L"Url")) << Told(stray.unread);
}

// A section this model reads with a misspelt key names that key; a section
// no model of the family has is named as a section.
TEST(CutConfigFile, AMisspeltKeyIsNamedAsTheKey) {
    testkit::TempDir dir;
    const std::string path = dir.file("misspelt.dtu");
    const std::string text = VariedFile(kKd3) + "[GPSS]\r\nEnable=1\r\n";
    const size_t gps = text.find("[GPS]\r\n");
    ASSERT_NE(gps, std::string::npos);
    const size_t end = text.find("\r\n[", gps + 7);
    // [GPS] holding one misspelt key and nothing else.
    const std::string misspelt = text.substr(0, gps) + "[GPS]\r\nEnabel=1\r\n" + text.substr(end + 2);
    const Loaded l = Load(kKd3, path, misspelt);
    ASSERT_TRUE(l.ok);
    EXPECT_TRUE(Names(l.unread, P::UnknownKey, L"GPS", L"Enabel")) << Told(l.unread);
    EXPECT_FALSE(Names(l.unread, P::UnknownSection, L"GPS", L"GPS")) << Told(l.unread);
    EXPECT_TRUE(Names(l.unread, P::MissingKey, L"GPS", L"Enable")) << Told(l.unread);
    EXPECT_TRUE(Names(l.unread, P::UnknownSection, L"GPSS", L"GPSS")) << Told(l.unread);
}

// Every model's file cut at random offsets, and one model of each family
// (every model with LS_CUT_ROUNDS set) at every line: each load is refused, or
// names what it lost, or holds all the whole file held.
TEST(CutConfigFile, EveryCutIsRefusedOrNamedNeverTakenSilently) {
    const char* env = std::getenv("LS_CUT_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 12;
    // The classic, mini and network INI configurations and a CAN FD document.
    const auto everyLine = [env](int model) { return env || model == 7 || model == 1 || model == 11 || model == 23; };
    std::mt19937 random(0xC07F11E);
    testkit::TempDir dir;
    int cuts = 0, refused = 0, named = 0;
    for (int model = 0; model < kDeviceModelCount; ++model) {
        if (!MakeCfg(model)) continue;
        SCOPED_TRACE("model " + std::to_string(model));
        const bool json = GetDeviceCfgClass(model) == DeviceCfgClass::FDJson;
        const std::string path = dir.file(json ? "cut.json" : "cut.dtu");
        const std::string whole = VariedFile(model);
        const Loaded reference = Load(model, path, whole);
        ASSERT_TRUE(reference.ok);
        ASSERT_TRUE(reference.unread.empty()) << Told(reference.unread);
        std::vector<size_t> ends = {0};
        if (everyLine(model))
            for (size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) ends.push_back(at + 1);
        for (int r = 0; r < rounds; ++r) ends.push_back(random() % whole.size());
        for (size_t end : ends) {
            if (end >= whole.size()) continue;
            ++cuts;
            const Loaded cut = Load(model, path, whole.substr(0, end));
            if (!cut.ok) {
                ++refused;
                EXPECT_TRUE(cut.unread.empty());
                continue;
            }
            if (!cut.unread.empty()) {
                ++named;
                continue;
            }
            EXPECT_TRUE(cut.held == reference.held) << "cut at byte " << end << " of " << whole.size()
                                                    << " loaded as plain success, "
                                                    << FirstDifference(cut.held, reference.held);
        }
    }
    std::printf("%d cuts: %d refused, %d named\n", cuts, refused, named);
}

}  // namespace cuttest
