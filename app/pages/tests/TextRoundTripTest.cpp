// Every text value of both families on every page of every model, as files
// written by other tools and by hand hold them: texts in the legacy code
// page, in UTF-8 and in Latin-1, bytes the code page does not decode, formats
// in lower case, interface names no list offers, WiFi keys shorter than eight,
// texts holding '=', blanks at their ends, empty ones; some documents behind
// UTF-8's byte-order mark. Each page is loaded with such a document and saved
// without an edit: every text value is saved as the file held it, byte for
// byte, unless the load named it (as an INI value cut at its '=' is). What is
// typed is saved as it reads back: TypedTextRoundTripTest.cpp.
//
// LS_TEXT_ROUNDS=n runs n documents per model (seeded by the round); every
// round opens every page of every model once.
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/config/IniDocument.h"
#include "testkit/ForeignTexts.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/PageRowOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace textround {

constexpr char kMark[] = "\xEF\xBB\xBF";

// Texts as other tools and hands write them.
const std::vector<std::string>& OtherToolsTexts() {
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        for (const testkit::ForeignText& f : testkit::ForeignTexts()) t.push_back(f.bytes);
        for (const char* s : {"blf", "pcap", "csv", "gpx", "MF4", "wlan0", "ppp0", "abc", "pa=ss",
                              "http://host/a?b=c", " padded ", "", "x\ty", "0"})
            t.emplace_back(s);
        return t;
    }();
    return texts;
}

bool IsJsonText(const std::string& value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// A value of the factory document that is a text: a JSON string, or an INI
// value that writes no decimal number.
bool IsTextValue(const std::string& value, bool json) {
    if (json) return IsJsonText(value);
    if (value.empty()) return true;
    size_t i = value[0] == '-' ? 1 : 0;
    if (i == value.size()) return true;
    for (; i < value.size(); ++i)
        if (value[i] < '0' || value[i] > '9') return true;
    return false;
}

// The INI document with each text key holding the text the round picks for it.
std::string IniWithTexts(const std::string& defaults, const std::map<std::string, std::string>& texts) {
    std::string out = defaults;
    for (const auto& [key, bytes] : texts) {
        const size_t slash = key.find('/');
        const size_t section = out.find("[" + key.substr(0, slash) + "]\r\n");
        if (section == std::string::npos) continue;
        const size_t line = out.find("\r\n" + key.substr(slash + 1) + "=", section);
        const size_t next = out.find("\r\n[", section + 1);
        if (line == std::string::npos || (next != std::string::npos && line > next)) continue;
        const size_t from = line + 2 + key.size() - slash;
        const std::string stored = testkit::StoredFormOf(key).kind == testkit::StoredForm::Kind::Encoded
                                       ? testkit::EncodeStoredText(bytes)
                                       : bytes;
        out.replace(from, out.find("\r\n", from) - from, stored);
    }
    return out;
}

// The bytes of a JSON string between its quotes, escaped as cJSON prints them.
std::string JsonEscaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') out += '\\', out += static_cast<char>(c);
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) out += std::string("\\u00") + "0123456789abcdef"[c >> 4] + "0123456789abcdef"[c & 15];
        else out += static_cast<char>(c);
    }
    return out;
}

// The JSON document with every string value (not a member's name) replaced,
// in document order, by `next()`.
template <class Next>
std::string JsonWithTexts(const std::string& defaults, Next&& next) {
    std::string out;
    for (size_t at = 0; at < defaults.size();) {
        if (defaults[at] != '"') {
            out += defaults[at++];
            continue;
        }
        size_t close = at + 1;
        while (close < defaults.size() && defaults[close] != '"') close += defaults[close] == '\\' ? 2 : 1;
        const size_t after = defaults.find_first_not_of(" \t\r\n", close + 1);
        const bool name = after != std::string::npos && defaults[after] == ':';
        out += name ? defaults.substr(at, close + 1 - at) : '"' + JsonEscaped(next()) + '"';
        at = close + 1;
    }
    return out;
}

// Whether the load named the key: itself, its section, or an object above it.
bool Named(const std::vector<IniUnreadLine>& told, const std::string& key) {
    return std::any_of(told.begin(), told.end(), [&](const IniUnreadLine& u) {
        const std::string section(u.section.begin(), u.section.end());
        const std::string name(u.key.begin(), u.key.end());
        const std::string path = section.empty() ? name : section + "/" + name;
        return key == path || key.rfind(path + "/", 0) == 0 || (u.key == u.section && key.rfind(section + "/", 0) == 0);
    });
}

TEST(TextRoundTrip, EveryTextIsSavedAsTheFileHeldItOrNamed) {
    const int rounds = testkit::EnvCount("LS_TEXT_ROUNDS", 1);
    const std::vector<std::string>& pool = OtherToolsTexts();
    std::map<int, std::vector<int>> pagesOf;
    for (const auto& [page, model] : testkit::RegisteredPagesAndModels()) pagesOf[model].push_back(page);
    int checked = 0;
    for (const auto& [model, pages] : pagesOf) {
        testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
        const bool json = h.IsJson();
        const std::string defaults = h.LoadedDocument();
        const auto& flat = testkit::FlattenDocument(defaults);
        std::vector<std::string> textKeys;
        for (const auto& [key, value] : flat)
            if (IsTextValue(value, json)) textKeys.push_back(key);
        for (int r = 0; r < rounds; ++r) {
            std::mt19937 random(static_cast<unsigned>(model * 7919 + r));
            const auto pick = [&] { return pool[random() % pool.size()]; };
            std::string document;
            if (json) {
                document = JsonWithTexts(defaults, pick);
            } else {
                std::map<std::string, std::string> texts;
                for (const std::string& key : textKeys) texts[key] = pick();
                document = IniWithTexts(defaults, texts);
            }
            const bool mark = r % 3 == 1;
            if (mark) document = kMark + document;
            const auto want = testkit::FlattenDocument(mark ? document.substr(3) : document);
            for (int page : pages) {
                SCOPED_TRACE("model " + std::to_string(model) + " page " + std::to_string(page) + " round " +
                             std::to_string(r) + (mark ? " behind a mark" : ""));
                h.LoadDocument(document);
                const std::vector<IniUnreadLine> told = h.Cfg().UnreadLines();
                h.Open(page);
                const std::string saved = h.SavedDocument();
                EXPECT_EQ(saved.rfind(kMark, 0) == 0, mark) << "the mark is not kept";
                const auto& got = testkit::FlattenedDocument(saved.rfind(kMark, 0) == 0 ? saved.substr(3) : saved);
                // A rule a classic page declares it applies on load shows the value it
                // saves (an empty name shows the model's); a CAN FD page declares none.
                const std::vector<std::string> declared = h.Page().KeysChangedOnLoad();
                for (const std::string& key : textKeys) {
                    const auto w = want.find(key);
                    const bool excused = std::find(declared.begin(), declared.end(), key) != declared.end();
                    EXPECT_FALSE(json && excused) << key << ": a CAN FD page excuses a text it changes";
                    // The USB device password's digest is the writer's own, never read:
                    // a fixed value, not a text of the user's.
                    if (w == want.end() || key == "Password" || Named(told, key) || excused) continue;
                    const auto g = got.find(key);
                    ++checked;
                    EXPECT_EQ(testkit::EscapedBytes(g == got.end() ? "(none)" : g->second), testkit::EscapedBytes(w->second))
                        << key << ": saved otherwise, nothing named";
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace textround
