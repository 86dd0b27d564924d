// Configuration files that lost their end (copied from a card or a device that
// stopped in the middle), and CAN FD documents with members removed, written
// twice or of values their settings cannot hold: a load refuses them or names
// what it did not take as written, each with the value it holds, which a save
// writes (read back by configparser and jq); it never reports plain success
// over values that changed.
//
// LS_CUT_ROUNDS=n cuts every model's file at every line and at n random offsets
// and changes each document 2n times (in CI: every line of one model of each
// family, a dozen offsets of each, 24 changes of each document, each kind of
// change six times). LS_CUT_PARTS=n with LS_CUT_PART=i runs the i-th of n
// parts only, every n-th from the i-th: of the cuts (the models cut at every
// line are most of them) and of the documents; each an entry of its own in CI.
#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/DeviceCfgDTUNet.h"
#include "app/config/DeviceCfgFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/JsonParseLock.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"
#include "CANFDLargeConfig.h"
#include "ConfigTestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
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
// (or when asked). With `saved`, a load that names lines saves there.
Loaded Load(int index, const std::string& path, const std::string& bytes, bool hold = false,
            const std::string& saved = {}) {
    testkit::WriteFile(path, bytes);
    std::unique_ptr<IDeviceCfg> cfg = MakeCfg(index);
    Loaded l;
    l.ok = cfg->LoadFromFile(PathFromNative(path));
    l.unread = cfg->UnreadLines();
    if (hold || (l.ok && l.unread.empty())) l.held = Held(*cfg);
    if (!saved.empty() && l.ok && !l.unread.empty()) {
        EXPECT_TRUE(cfg->SaveToFile(PathFromNative(saved)));
    }
    return l;
}

// The value the box names as held for a line, when it names one.
std::optional<std::wstring> HeldOf(const IniUnreadLine& u) { return u.held; }

// The path of what a line names: "section/key" of an INI key, the member's
// path of a JSON document ("CAN/CAN0/Enable"), an object's own path.
std::string NamedPath(const IniUnreadLine& u) {
    if (u.section.empty() || (u.member && u.section == u.key)) return plat::WideToUtf8(u.key);
    return plat::WideToUtf8(u.section) + "/" + plat::WideToUtf8(u.key);
}

// A value as configparser or jq gives it against the value the box names:
// numbers by their value (the writers print them differently), the rest as they stand.
// Whether the cut (the document) of this index is in the part run (LS_CUT_PART
// of LS_CUT_PARTS). The draws of the others are made all the same, so that a
// model's cases are those of the whole run and the parts together are the whole.
bool InCutPart(int index) { return testkit::InEnvPart("LS_CUT_PARTS", "LS_CUT_PART", static_cast<std::size_t>(index)); }

bool SameValue(const std::string& read, const std::string& named) {
    if (read == named) return true;
    char* endA = nullptr;
    char* endB = nullptr;
    const double a = std::strtod(read.c_str(), &endA), b = std::strtod(named.c_str(), &endB);
    return !read.empty() && !named.empty() && *endA == 0 && *endB == 0 && a == b;
}

// A load that named lines, kept until its saved file is read with the others.
struct Named {
    std::string what;
    std::string saved;
    std::vector<IniUnreadLine> unread;
};

std::string Told(const std::vector<IniUnreadLine>& unread);

// Every value a box names as held is the value its saved file holds, as
// configparser (INI) or jq (JSON) reads it; a text byte for byte.
void ExpectHeldValuesSaved(const std::vector<Named>& loads, bool json) {
    std::vector<std::string> files;
    for (const Named& n : loads) files.push_back(n.saved);
    std::vector<std::map<std::string, std::string>> read =
        json ? testkit::JsonValuesWithJq(files) : testkit::IniValueBytesWithConfigParser(files);
    const std::vector<std::map<std::string, std::string>> texts =
        json ? testkit::JsonTextBytesWithPython(files) : read;
    ASSERT_EQ(read.size(), loads.size());
    ASSERT_EQ(texts.size(), loads.size());
    for (size_t i = 0; i < loads.size(); ++i) {
        EXPECT_FALSE(read[i].empty()) << loads[i].what << ": the saved file is not read";
        for (const IniUnreadLine& u : loads[i].unread) {
            const std::optional<std::wstring> held = HeldOf(u);
            if (!held) continue;
            const std::string path = NamedPath(u);
            const bool text = texts[i].count(path) != 0;
            const auto at = (text ? texts[i] : read[i]).find(path);
            const std::string value = at == (text ? texts[i] : read[i]).end() ? "<not saved>" : at->second;
            const std::string bytes = WideToAnsiText(*held);
            EXPECT_TRUE(SameValue(value, bytes)) << loads[i].what << ": the box names " << path << " as holding \""
                                                 << EscapedBytes(bytes) << "\", the saved file holds \""
                                                 << EscapedBytes(value) << "\"";
        }
    }
}

bool Names(const std::vector<IniUnreadLine>& unread, P problem, const std::wstring& section, const std::wstring& key) {
    return std::any_of(unread.begin(), unread.end(), [&](const IniUnreadLine& u) {
        return u.problem == problem && u.section == section && u.key == key;
    });
}

std::string Told(const std::vector<IniUnreadLine>& unread) {
    std::string out;
    for (const IniUnreadLine& u : unread) {
        out += " {" + std::to_string(static_cast<int>(u.problem)) + " " + std::to_string(u.line) + " [" +
               plat::WideToUtf8(u.section) + "] " + plat::WideToUtf8(u.key);
        if (const std::optional<std::wstring> held = HeldOf(u)) out += " held " + plat::WideToUtf8(*held);
        out += "}";
    }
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
    std::vector<Named> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = VariedFile(c.model);
        const size_t at = whole.find(c.before);
        ASSERT_NE(at, std::string::npos);
        const Loaded reference = Load(c.model, path, whole);
        ASSERT_TRUE(reference.ok);
        ASSERT_TRUE(reference.unread.empty()) << Told(reference.unread);
        const std::string saved = dir.file("saved" + std::to_string(named.size()) + ".dtu");
        const Loaded cut = Load(c.model, path, whole.substr(0, at), true, saved);
        ASSERT_TRUE(cut.ok);
        EXPECT_NE(cut.held, reference.held);
        EXPECT_TRUE(Names(cut.unread, c.problem, c.section, c.key)) << Told(cut.unread);
        named.push_back({c.what, saved, cut.unread});
    }
    // The value cut short is not taken: LPort holds the value of a missing key.
    EXPECT_EQ(testkit::ReadIniWithConfigParser(named[2].saved)["NET/LPort"], "1080");
    ExpectHeldValuesSaved(named, false);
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
    const int rounds = testkit::EnvCount("LS_CUT_ROUNDS", 12);
    // The classic, mini and network INI configurations and a CAN FD document.
    const auto everyLine = [env](int model) { return env || model == 7 || model == 1 || model == 11 || model == 23; };
    std::mt19937 random(0xC07F11E);
    testkit::TempDir dir;
    int cuts = 0, refused = 0, named = 0;
    size_t index = 0;  // of every cut of every model, dealt to the parts
    std::vector<Named> kept;  // the INI loads that named lines, with their saved files
    for (int model = 0; model < kDeviceModelCount; ++model) {
        if (!MakeCfg(model)) continue;
        SCOPED_TRACE("model " + std::to_string(model));
        const bool json = GetDeviceCfgClass(model) == DeviceCfgClass::FDJson;
        const std::string path = dir.file(json ? "cut.json" : "cut.dtu");
        const std::string whole = VariedFile(model);
        std::vector<size_t> ends = {0};
        if (everyLine(model))
            for (size_t at = whole.find('\n'); at != std::string::npos; at = whole.find('\n', at + 1)) ends.push_back(at + 1);
        for (int r = 0; r < rounds; ++r) ends.push_back(random() % whole.size());
        std::optional<Loaded> reference;
        for (size_t end : ends) {
            if (!InCutPart(static_cast<int>(index++)) || end >= whole.size()) continue;
            if (!reference) {
                reference = Load(model, path, whole);
                ASSERT_TRUE(reference->ok);
                ASSERT_TRUE(reference->unread.empty()) << Told(reference->unread);
            }
            ++cuts;
            const std::string saved = dir.file("saved" + std::to_string(cuts) + ".dtu");
            const Loaded cut = Load(model, path, whole.substr(0, end), false, json ? std::string() : saved);
            if (!cut.ok) {
                ++refused;
                EXPECT_TRUE(cut.unread.empty());
                continue;
            }
            if (!cut.unread.empty()) {
                ++named;
                if (!json)
                    kept.push_back({"model " + std::to_string(model) + " cut at byte " + std::to_string(end), saved,
                                    cut.unread});
                continue;
            }
            EXPECT_TRUE(cut.held == reference->held) << "cut at byte " << end << " of " << whole.size()
                                                     << " loaded as plain success, "
                                                     << FirstDifference(cut.held, reference->held);
        }
    }
    std::printf("%d cuts: %d refused, %d named\n", cuts, refused, named);
    ExpectHeldValuesSaved(kept, false);
}

// The keys an INI model writes from what it is and never reads back (its
// channel count, its type, an output's index and kind, the reporting of
// inputs it lacks): a file may hold anything there.
bool WrittenNotRead(const std::string& path) {
    static const std::regex fixed("GEN/(NChan|CfgType|DevType)|DO[0-9]+/(Chn|Type)|Iot/(DI[0-9]+|LIN0)");
    return std::regex_match(path, fixed);
}

// Texts of every code page a file may hold (ForeignTexts) in any key of any
// INI model's file, a few keys a file, every third file behind a byte-order
// mark: each value a save writes is the bytes the file holds, or the load
// names it; and the mark changes nothing and names nothing. configparser
// reads the saved files byte for byte.
TEST(CutConfigFile, EveryTextIsHeldAsItsBytesOrNamed) {
    const int rounds = testkit::EnvCount("LS_CUT_ROUNDS", 12);
    std::mt19937 random(0x7E87C0DE);
    testkit::TempDir dir;
    struct TextLoad {
        std::string what;
        size_t saved;                                            // index into the files
        std::vector<std::pair<std::string, std::string>> texts;  // "section/key", the bytes the file holds
        std::vector<IniUnreadLine> unread;
    };
    std::vector<std::string> files;  // the saved files
    std::vector<TextLoad> loads;
    for (int model = 0; model < kDeviceModelCount; ++model) {
        if (!MakeCfg(model) || GetDeviceCfgClass(model) == DeviceCfgClass::FDJson) continue;
        SCOPED_TRACE("model " + std::to_string(model));
        const std::string path = dir.file("texts.dtu");
        const std::string whole = VariedFile(model);
        // Where each value stands: "section/key", its first byte and its end.
        struct Value {
            std::string path;
            size_t from, to;
        };
        std::vector<Value> values;
        std::string section;
        for (size_t at = 0, end; (end = whole.find("\r\n", at)) != std::string::npos; at = end + 2) {
            const std::string line = whole.substr(at, end - at);
            const size_t eq = line.find('=');
            if (line.front() == '[') section = line.substr(1, line.size() - 2);
            else if (eq != std::string::npos) values.push_back({section + "/" + line.substr(0, eq), at + eq + 1, end});
        }
        for (int r = 0; r < rounds; ++r) {
            std::vector<size_t> picked;
            for (size_t n = 1 + random() % 4; picked.size() < n;) {
                const size_t v = random() % values.size();
                if (std::find(picked.begin(), picked.end(), v) == picked.end()) picked.push_back(v);
            }
            std::sort(picked.rbegin(), picked.rend());  // from the end, so that the offsets before hold
            TextLoad l{"model " + std::to_string(model) + " round " + std::to_string(r) + ":", 0, {}, {}};
            std::string text = whole;
            for (size_t v : picked) {
                const ForeignText& t = ForeignTexts()[random() % ForeignTexts().size()];
                text.replace(values[v].from, values[v].to - values[v].from, t.bytes);
                l.texts.emplace_back(values[v].path, t.bytes);
                l.what += " " + values[v].path + "=" + EscapedBytes(t.bytes);
            }
            const bool mark = r % 3 == 0;
            if (mark) l.what += ", behind a byte-order mark";
            const Loaded loaded = Load(model, path, mark ? "\xEF\xBB\xBF" + text : text, true);
            ASSERT_TRUE(loaded.ok) << l.what;
            if (mark) {
                const Loaded plain = Load(model, path, text, true);
                // The same, behind the mark the file had.
                const std::string marked = "\xEF\xBB\xBF" + plain.held;
                EXPECT_TRUE(loaded.held == marked) << l.what << ": " << FirstDifference(loaded.held, marked);
                EXPECT_EQ(Told(loaded.unread), Told(plain.unread)) << l.what;
            }
            l.unread = loaded.unread;
            l.saved = files.size();
            files.push_back(dir.file("saved" + std::to_string(loads.size()) + ".dtu"));
            testkit::WriteFile(files.back(), loaded.held);
            loads.push_back(std::move(l));
        }
    }
    const std::vector<std::map<std::string, std::string>> read = testkit::IniValueBytesWithConfigParser(files);
    ASSERT_EQ(read.size(), files.size());
    for (const TextLoad& l : loads) {
        const auto& saved = read[l.saved];
        ASSERT_FALSE(saved.empty()) << l.what;
        const auto named = [&](const std::string& path) {
            const size_t slash = path.find('/');
            const std::wstring section(path.begin(), path.begin() + static_cast<long>(slash));
            const std::wstring key(path.begin() + static_cast<long>(slash) + 1, path.end());
            return std::any_of(l.unread.begin(), l.unread.end(), [&](const IniUnreadLine& u) {
                return u.section == section && (u.key == key || u.key == section);
            });
        };
        const auto valueIn = [](const std::map<std::string, std::string>& m, const std::string& path) {
            const auto at = m.find(path);
            return at == m.end() ? std::string("<not saved>") : at->second;
        };
        for (const auto& [path, bytes] : l.texts)
            if (!WrittenNotRead(path) && valueIn(saved, path) != bytes && !named(path))
                ADD_FAILURE() << l.what << ": " << path << " saved as " << EscapedBytes(valueIn(saved, path))
                              << ", nothing named;" << Told(l.unread);
    }
}

namespace {

// A document changed as a hand, another tool or older firmware changes one;
// another editor gives a value a text of another code page (ForeignTexts).
enum class Change { Removed, Doubled, OtherValue, OtherText };

struct Member {
    cJSON* holder;  // the object (or array) that holds it
    cJSON* item;
    std::string path;  // member names and element indexes joined by '/'
};

void CollectMembers(cJSON* node, bool root, std::vector<Member>& out, const std::string& path = {}) {
    int index = 0;
    for (cJSON* c = node->child; c; c = c->next, ++index) {
        // The password digest is the writer's own; the reader never reads it.
        if (root && c->string && std::string(c->string) == "Password") continue;
        const std::string name = cJSON_IsArray(node) ? std::to_string(index) : std::string(c->string ? c->string : "");
        const std::string at = path.empty() ? name : path + "/" + name;
        out.push_back({node, c, at});
        if (cJSON_IsObject(c) || cJSON_IsArray(c)) CollectMembers(c, false, out, at);
    }
}

// Another value of the same kind: a number one higher, a text with one more letter.
void ChangeValue(cJSON* item) {
    if (cJSON_IsNumber(item)) cJSON_SetNumberValue(item, item->valuedouble + 1);
    else if (cJSON_IsString(item)) cJSON_SetValuestring(item, (std::string(item->valuestring) + "x").c_str());
    else
        for (cJSON* c = item->child; c; c = c->next)
            if (!cJSON_IsObject(c) && !cJSON_IsArray(c)) return ChangeValue(c);
}

// A value no setting of the document holds as written, for the kind it replaces.
cJSON* OtherValue(const cJSON* item, std::mt19937& random) {
    if (cJSON_IsString(item)) {
        switch (random() % 3) {
            case 0: return cJSON_CreateNumber(5);
            case 1: return cJSON_CreateTrue();
            default: return cJSON_CreateNull();
        }
    }
    switch (random() % 6) {
        case 0: return cJSON_CreateNumber(1e12);
        case 1: return cJSON_CreateNumber(-1e12);
        case 2: return cJSON_CreateNumber(2.5);
        case 3: return cJSON_CreateString("7");
        case 4: return cJSON_CreateTrue();
        default: return cJSON_CreateNull();
    }
}

// The document with one change; what was changed in `what`, and a text given
// to a value in `text` (its path and bytes).
std::string ChangedDocument(const std::string& whole, Change change, std::mt19937& random, std::string& what,
                            std::pair<std::string, std::string>& text) {
    JsonDocPtr doc = ParseJsonLocked(whole);
    std::vector<Member> members;
    CollectMembers(doc.get(), true, members);
    std::vector<Member> candidates;
    for (const Member& m : members) {
        const bool scalar = !cJSON_IsObject(m.item) && !cJSON_IsArray(m.item);
        const bool value = change == Change::OtherValue || change == Change::OtherText;
        if ((value && scalar && (cJSON_IsNumber(m.item) || cJSON_IsString(m.item))) ||
            (!value && cJSON_IsObject(m.holder)))
            candidates.push_back(m);
    }
    if (candidates.empty()) return whole;
    const Member m = candidates[random() % candidates.size()];
    const std::string name = m.item->string ? m.item->string : "(element)";
    switch (change) {
        case Change::Removed:
            what = "removed " + name;
            cJSON_Delete(cJSON_DetachItemViaPointer(m.holder, m.item));
            break;
        case Change::Doubled: {
            what = "doubled " + name + ", the first written changed";
            cJSON* copy = cJSON_Duplicate(m.item, true);
            ChangeValue(copy);
            int index = 0;
            for (cJSON* c = m.holder->child; c != m.item; c = c->next) ++index;
            cJSON_InsertItemInArray(m.holder, index, copy);
            break;
        }
        case Change::OtherText: {
            const ForeignText& t = ForeignTexts()[random() % ForeignTexts().size()];
            what = "set " + m.path + " to a text in " + t.kind + " (" + EscapedBytes(t.bytes) + ")";
            text = {m.path, t.bytes};
            cJSON* other = cJSON_CreateString(t.bytes.c_str());
            if (cJSON_IsObject(m.holder)) cJSON_ReplaceItemInObjectCaseSensitive(m.holder, m.item->string, other);
            else cJSON_ReplaceItemViaPointer(m.holder, m.item, other);
            break;
        }
        case Change::OtherValue: {
            cJSON* other = OtherValue(m.item, random);
            what = "set " + name + " to " + PrintJson(other);
            if (cJSON_IsObject(m.holder)) cJSON_ReplaceItemInObjectCaseSensitive(m.holder, m.item->string, other);
            else cJSON_ReplaceItemViaPointer(m.holder, m.item, other);
            break;
        }
    }
    return PrintJson(doc.get());
}

// Every list a configuration of the largest model carries, a few entries of
// each and a few bytes of each frame: every kind of member, at a size a
// reader of every value can go through many times.
std::string RichDocument() {
    CDeviceCfgFDJson cfg(canfd_large::kIndex);
    canfd_large::Fill(cfg);
    const auto fewRules = [](std::vector<CANFDFilterRule>& rules) {
        rules.resize(std::min<size_t>(rules.size(), 2));
        for (CANFDFilterRule& r : rules) r.FilterDataCount = r.MaskDataCount = 3;
    };
    const auto fewBytes = [](auto& frame) { frame.DataLen = std::min(frame.DataLen, 3); };
    for (unsigned ch = 0; ch < 24; ++ch) {
        CANFDPeriodSendCfg ps;
        cfg.GetCanPSend(ch, &ps);
        ps.Table.resize(ch < 2 ? 2 : 0);
        for (CANFDPeriodSendMsg& m : ps.Table) fewBytes(m);
        cfg.SetCanPSend(ch, &ps);
    }
    CANFDFilterCfg filter;
    cfg.GetFilter(&filter);
    fewRules(filter.Rules);
    cfg.SetFilter(&filter);
    CANFDRecordModeCfg rm;
    cfg.GetRecordMode(&rm);
    for (CANFDRuleSet* set : {&rm.StartCond, &rm.EndCond, &rm.MsgTrg, &rm.Flip}) fewRules(set->Rules);
    cfg.SetRecordMode(&rm);
    std::vector<CANFDTriggerCfg> triggers;
    cfg.GetTrigger(triggers);
    triggers.resize(2);  // a frame trigger and a signal trigger
    for (CANFDTriggerCfg& t : triggers) {
        fewRules(t.Event.Rules.Rules);
        t.Event.Signals.resize(std::min<size_t>(t.Event.Signals.size(), 2));
        t.Actions.resize(2);
        for (CANFDTriggerActionCfg& a : t.Actions) {
            a.Msgs.resize(1);
            for (CANFDSendMsg& m : a.Msgs) fewBytes(m);
        }
    }
    cfg.SetTrigger(triggers);
    std::vector<CANFDForwarderCfg> forwarders;
    cfg.GetForwarder(forwarders);
    forwarders.resize(2);
    cfg.SetForwarder(forwarders);
    return Held(cfg);
}

}  // namespace

// Every CAN FD document, and one that carries every list a configuration writes, with a
// member removed, a member written twice (the first changed) or a value no
// setting holds as written (out of range, a fraction, another kind): a load
// is refused, or it names every value it does not hold as the file writes it
// (or an object above it) with the value it holds, which a save writes; every
// other value is saved as the file holds it. jq reads both files.
TEST(CutConfigFile, EveryDocumentChangeIsNamedWithTheValueHeld) {
    const int rounds = 2 * testkit::EnvCount("LS_CUT_ROUNDS", 12);
    std::mt19937 random(0xC07F11E);
    testkit::TempDir dir;
    struct Document {
        int model;
        std::string text;
    };
    std::vector<Document> documents;
    for (int model = 0; model < kDeviceModelCount; ++model)
        if (GetDeviceCfgClass(model) == DeviceCfgClass::FDJson) documents.push_back({model, VariedFile(model)});
    documents.push_back({canfd_large::kIndex, RichDocument()});

    struct ChangedLoad {
        std::string what, file, saved;
        std::vector<IniUnreadLine> unread;
        std::pair<std::string, std::string> text;  // a text given to a value: its path and bytes
    };
    std::vector<ChangedLoad> loads;
    int refused = 0, named = 0;
    for (size_t index = 0; index < documents.size(); ++index) {
        const Document& d = documents[index];
        const bool taken = InCutPart(static_cast<int>(index));
        const Loaded reference = taken ? Load(d.model, dir.file("reference.json"), d.text) : Loaded{};
        if (taken) {
            ASSERT_TRUE(reference.ok);
            ASSERT_TRUE(reference.unread.empty()) << "model " << d.model << Told(reference.unread);
        }
        for (int r = 0; r < rounds; ++r) {
            std::string what;
            std::pair<std::string, std::string> text;
            const std::string changed = ChangedDocument(d.text, static_cast<Change>(r % 4), random, what, text);
            if (!taken) continue;
            const std::string n = std::to_string(loads.size());
            ChangedLoad l{"model " + std::to_string(d.model) + ": " + what, dir.file("changed" + n + ".json"),
                          dir.file("saved" + n + ".json"), {}, text};
            testkit::WriteFile(l.file, changed);
            // Every fifth behind the byte-order mark an editor may put there: the
            // same load. (The outside readers read the file without it.)
            const bool mark = r % 5 == 4;
            const std::string loaded = mark ? dir.file("marked" + n + ".json") : l.file;
            if (mark) {
                testkit::WriteFile(loaded, "\xEF\xBB\xBF" + changed);
                l.what += ", behind a byte-order mark";
            }
            std::unique_ptr<IDeviceCfg> cfg = MakeCfg(d.model);
            if (!cfg->LoadFromFile(PathFromNative(loaded))) {
                ++refused;
                continue;
            }
            l.unread = cfg->UnreadLines();
            named += l.unread.empty() ? 0 : 1;
            ASSERT_TRUE(cfg->SaveToFile(PathFromNative(l.saved)));
            if (mark) {
                // Saved behind the mark it had; jq reads a stream of files, which takes none inside.
                const std::string saved = testkit::ReadFile(l.saved);
                EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0), 0u) << l.what << ": the mark is not kept";
                testkit::WriteFile(l.saved, saved.substr(saved.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
            }
            loads.push_back(std::move(l));
        }
    }
    std::vector<std::string> files;
    for (const ChangedLoad& l : loads) files.push_back(l.file), files.push_back(l.saved);
    const std::vector<std::map<std::string, std::string>> read = testkit::JsonValuesWithJq(files);
    ASSERT_EQ(read.size(), files.size());
    // Texts byte for byte: jq reads them as UTF-8.
    const std::vector<std::map<std::string, std::string>> texts = testkit::JsonTextBytesWithPython(files);
    ASSERT_EQ(texts.size(), files.size());
    std::vector<Named> held;
    for (size_t i = 0; i < loads.size(); ++i) {
        const ChangedLoad& l = loads[i];
        const auto& file = read[2 * i];
        const auto& saved = read[2 * i + 1];
        ASSERT_FALSE(saved.empty()) << l.what;
        // Named itself, or an object above it; a list also by its elements.
        const auto covered = [&](const std::string& path) {
            return std::any_of(l.unread.begin(), l.unread.end(), [&](const IniUnreadLine& u) {
                const std::string named = NamedPath(u);
                return path == named || path.rfind(named + "/", 0) == 0 ||
                       (file.count(path) && file.at(path)[0] == '[' && named.rfind(path + "/", 0) == 0);
            });
        };
        const auto valueIn = [](const std::map<std::string, std::string>& m, const std::string& path) {
            const auto at = m.find(path);
            return at == m.end() ? std::string("<none>") : at->second;
        };
        // A list in both is compared element by element (its own paths).
        const auto lists = [](const std::string& a, const std::string& b) { return a[0] == '[' && b[0] == '['; };
        for (const auto& [path, value] : saved) {
            const std::string there = valueIn(file, path);
            if (path != "Password" && !SameValue(there, value) && !lists(there, value)) {
                EXPECT_TRUE(covered(path)) << l.what << ": " << path << " saved as " << value << ", the file holds "
                                           << valueIn(file, path) << ", nothing named;" << Told(l.unread);
            }
        }
        for (const auto& [path, value] : file) {
            if (path != "Password" && !saved.count(path)) {
                EXPECT_TRUE(covered(path)) << l.what << ": " << path << " = " << value
                                           << " is not saved, nothing named;" << Told(l.unread);
            }
        }
        // A text given to a value is saved as the bytes the file holds, or named.
        if (const auto& [path, bytes] = l.text; !path.empty()) {
            const std::string there = valueIn(texts[2 * i + 1], path);
            EXPECT_TRUE(there == bytes || covered(path)) << l.what << ": " << path << " saved as "
                                                         << EscapedBytes(there) << ", nothing named;" << Told(l.unread);
        }
        // And nothing named that is held as the file writes it.
        for (const IniUnreadLine& u : l.unread) {
            const std::optional<std::wstring> h = HeldOf(u);
            // (jq gives the last of a name written twice, the reader the first.)
            if (h && u.problem != ini::LineProblem::RepeatedKey &&
                SameValue(valueIn(file, NamedPath(u)), plat::WideToUtf8(*h))) {
                ADD_FAILURE() << l.what << ": " << NamedPath(u) << " is named, but held as the file writes it;"
                              << Told(l.unread);
            }
        }
        held.push_back({l.what, l.saved, l.unread});
    }
    std::printf("%zu changed documents: %d refused, %d named\n", loads.size() + static_cast<size_t>(refused), refused,
                named);
    ExpectHeldValuesSaved(held, true);
}

}  // namespace cuttest
