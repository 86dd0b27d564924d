#pragma once
// Helpers of the A2L reader tests: catching the error lines and parsing a module body.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/LogFile.h"
#include "app/a2l/A2LParser.h"
#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/Utf16.h"

// A note as the failure of a test shows it.
inline void PrintTo(const A2lReadNote& n, std::ostream* out) {
    static const char* const kKinds[] = {"include not read", "quote in doubt",   "string holds a block",
                                         "text decoded",     "keyword case",     "object not read",
                                         "signal left out",  "text ends at NUL", "not unicode",
                                         "project in module", "text in doubt"};
    static_assert(std::size(kKinds) == A2lReadNote::kKinds);
    *out << "{" << kKinds[static_cast<int>(n.kind)] << ", line " << n.line << ", \"" << n.name << "\", other line "
         << n.otherLine << (n.readAsEnd ? ", read as its end" : "") << ", \"" << n.other << "\", layout \"" << n.layout
         << "\", reason " << static_cast<int>(n.reason) << ", count " << n.count << "}";
}

namespace a2ltest {

// One error line split into its parts: "[ERR] [stamp] origin<sourceLine> : message".
struct LoggedLine {
    std::string origin;
    int sourceLine = 0;
    std::string message;
};

// Catches every debugger-output line while it lives.
class LogCapture {
public:
    LogCapture() {
        CLogFile::GetInstance();  // opened first, so its own start-up notes are not caught
        plat::SetDebugSink([this](const std::string& text) { raw.push_back(text); });
    }
    ~LogCapture() { plat::SetDebugSink({}); }

    std::vector<LoggedLine> lines() const {
        std::vector<LoggedLine> out;
        for (const std::string& text : raw) {
            LoggedLine l;
            std::size_t stampEnd = text.find("] ", 6);
            std::size_t open = text.find('<', stampEnd);
            std::size_t close = text.find("> : ", open);
            if (text.rfind("[ERR] [", 0) != 0 || stampEnd == std::string::npos || open == std::string::npos ||
                close == std::string::npos) {
                l.message = text;  // not an error line: kept whole so a test shows it
            } else {
                l.origin = text.substr(stampEnd + 2, open - stampEnd - 2);
                l.sourceLine = std::stoi(text.substr(open + 1, close - open - 1));
                l.message = text.substr(close + 4);
            }
            out.push_back(l);
        }
        return out;
    }

    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const LoggedLine& l : lines()) out.push_back(l.message);
        return out;
    }

    std::vector<std::string> raw;
};

// UTF-16 code units as an editor saves them: the byte-order mark, then each unit in the order
// asked for.
inline std::string Utf16Bytes(std::u16string_view units, bool little) {
    std::string out;
    for (char16_t u : std::u16string(1, u'\uFEFF') + std::u16string(units)) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}
inline std::string Utf16Bytes(const std::string& utf8, bool little) {
    return Utf16Bytes(plat::ToUtf16(plat::Utf8ToWide(utf8)), little);
}

inline std::string WrapModule(const std::string& body) {
    return "ASAP2_VERSION 1 61\n/begin PROJECT P \"\"\n/begin MODULE M \"\"\n" + body + "\n/end MODULE\n/end PROJECT\n";
}

// Parses `body` as the content of one module; the module's error messages go to `messages`.
inline A2lModule ParseModule(const std::string& body, std::vector<std::string>* messages = nullptr) {
    LogCapture capture;
    A2lAsap2 model;
    A2lResultCode rc = ParseA2lText(WrapModule(body), model);
    EXPECT_EQ(rc, A2lResultCode::OK) << body;
    if (messages) *messages = capture.messages();
    if (model.project.modules.size() != 1) {
        ADD_FAILURE() << "no module parsed from: " << body;
        return {};
    }
    return std::move(model.project.modules[0]);
}

// A field's value in one printed form, so that one table holds fields of every type.
struct Printed {
    std::string text;
    Printed(bool b) : text(b ? "true" : "false") {}
    template <class T>
        requires std::is_convertible_v<const T&, std::string_view>
    Printed(const T& s) : text('"' + std::string(std::string_view(s)) + '"') {}
    template <class T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
    Printed(T v) : text(std::to_string(v)) {}
    template <class T>
        requires std::is_enum_v<T>
    Printed(T v) : text(std::to_string(static_cast<long long>(v))) {}
    template <class T>
        requires std::is_floating_point_v<T>
    Printed(T v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
        text = buf;
    }
    template <class T>
        requires(!std::is_convertible_v<const T&, std::string_view> &&
                 requires(const T& t) { t.begin(), t.end(); })
    Printed(const T& v) : text(List(v.begin(), v.end())) {}

private:
    template <class It>
    static std::string List(It first, It last) {
        std::string out = "[";
        for (It i = first; i != last; ++i) out += (i == first ? "" : ", ") + Printed(*i).text;
        return out + "]";
    }
};

// One row of a record's table: the field, what the reader made of it, what the text says.
struct FieldRow {
    const char* field;
    Printed seen;
    Printed want;
};

// Holds a record against its table of expected values; a failure names the record and field.
inline void ExpectFields(const std::string& record, std::initializer_list<FieldRow> rows) {
    for (const FieldRow& r : rows) EXPECT_EQ(r.seen.text, r.want.text) << record << "." << r.field;
}

}  // namespace a2ltest

// A row over a member of `rec` (a path such as `maxRefresh.rate` or `values[1].val1`).
#define FIELD(rec, member, ...) ::a2ltest::FieldRow{#member, (rec).member, __VA_ARGS__}
