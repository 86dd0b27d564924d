// Quoted strings whose text holds quotes or ends in a backslash: where each string ends is
// told from what follows it, and no object after such a string is lost.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2LParser.h"

namespace a2lquote {

using a2ltest::LogCapture;

// A string as a file writes it and the text a reader should make of it.
struct Quoted {
    std::string written;  // with its quotes
    std::string read;
};

// The ways files write a string's end: a Windows path ending in a backslash, a quote
// written twice, a quote after a backslash; and a plain end.
const Quoted kEndings[] = {
    {R"("dir C:\tmp\")", R"(dir C:\tmp\)"},
    {R"("\")", R"(\)"},
    {R"("say ""hi""")", R"(say "hi")"},
    {R"("say \"hi\"")", R"(say "hi")"},
    {R"("a \" b")", R"(a " b)"},
    {R"("value \"5\" 10 times")", R"(value "5" 10 times)"},
    {R"("plain")", "plain"},
};

// One object of each kind the module reader keeps, `text` standing in its first string.
struct Kind {
    const char* block;
    std::string (*write)(const std::string& name, const std::string& text, const char* gap);
};

const Kind kKinds[] = {
    {"MEASUREMENT",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin MEASUREMENT " + n + " " + s + gap + "UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT";
     }},
    {"CHARACTERISTIC",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin CHARACTERISTIC " + n + " " + s + gap +
                "VALUE 0x100 RL 0 NO_COMPU_METHOD 0 255\n"
                "  /begin ANNOTATION ANNOTATION_LABEL \"l\" /begin ANNOTATION_TEXT " + s + gap +
                "/end ANNOTATION_TEXT /end ANNOTATION\n"
                "/end CHARACTERISTIC";
     }},
    {"AXIS_PTS",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin AXIS_PTS " + n + " " + s + gap + "0x200 NO_INPUT_QUANTITY RL 0 NO_COMPU_METHOD 4 0 255 /end AXIS_PTS";
     }},
    {"COMPU_METHOD",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin COMPU_METHOD " + n + " " + s + gap + "IDENTICAL \"%6.2\" " + s + gap + "/end COMPU_METHOD";
     }},
    {"COMPU_TAB",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin COMPU_TAB " + n + " " + s + gap + "TAB_NOINTP 1 0 1 /end COMPU_TAB";
     }},
    {"COMPU_VTAB",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin COMPU_VTAB " + n + " " + s + gap + "TAB_VERB 1 0 " + s + gap + "/end COMPU_VTAB";
     }},
    {"COMPU_VTAB_RANGE",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin COMPU_VTAB_RANGE " + n + " " + s + gap + "1 0 1 " + s + gap + "/end COMPU_VTAB_RANGE";
     }},
    {"GROUP",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin GROUP " + n + " " + s + gap + "ROOT /end GROUP";
     }},
    {"RECORD_LAYOUT",
     [](const std::string& n, const std::string&, const char*) {
         return "/begin RECORD_LAYOUT " + n + " FNC_VALUES 1 UBYTE ROW_DIR DIRECT /end RECORD_LAYOUT";
     }},
    {"IF_DATA",
     [](const std::string& n, const std::string& s, const char* gap) {
         return "/begin IF_DATA " + n + " " + s + gap + "1 /end IF_DATA";
     }},
};

// Each object read: its kind, name and the text read for its strings.
struct Seen {
    std::string kind, name, text;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) { return out << s.kind << " " << s.name << " [" << s.text << "]"; }

// The objects of a module in file order, with every string that stood for `text`; a string
// of an object that reads otherwise than its first shows as "<first>|<other>".
std::vector<Seen> Objects(const A2lModule& m, const std::vector<std::string>& order) {
    std::map<std::string, Seen> byName;
    auto add = [&](const char* kind, std::string_view name, std::string text, std::vector<std::string_view> more) {
        for (std::string_view t : more)
            if (t != text) text += "|" + std::string(t);
        byName[std::string(name)] = Seen{kind, std::string(name), text};
    };
    for (const auto& x : m.measurements) add("MEASUREMENT", x.name, std::string(x.longIdentifier), {});
    for (const auto& x : m.characteristics)
        add("CHARACTERISTIC", x.name, std::string(x.longIdentifier),
            {x.annotations.empty() ? std::string_view("<none>") : std::string_view(x.annotations[0].text)});
    for (const auto& x : m.axisPtses) add("AXIS_PTS", x.name, std::string(x.longIdentifier), {});
    for (const auto& x : m.compuMethods) add("COMPU_METHOD", x.name, std::string(x.longIdentifier), {x.unit});
    for (const auto& x : m.compuTables) add("COMPU_TAB", x.name, std::string(x.longIdentifier), {});
    for (const auto& x : m.compuVTables)
        add("COMPU_VTAB", x.name, std::string(x.longIdentifier),
            {x.values.empty() ? std::string_view("<none>") : std::string_view(x.values[0].val2)});
    for (const auto& x : m.compuVTabRanges)
        add("COMPU_VTAB_RANGE", x.name, std::string(x.longIdentifier),
            {x.values.empty() ? std::string_view("<none>") : std::string_view(x.values[0].val3)});
    for (const auto& x : m.groups) add("GROUP", x.name, std::string(x.longIdentifier), {});
    for (const auto& x : m.recordLayouts) add("RECORD_LAYOUT", x.name, "", {});
    for (const auto& x : m.ifDatas)
        add("IF_DATA", x.name, x.params.empty() ? std::string("<none>") : std::string(x.params[0]), {});
    std::vector<Seen> out;
    for (const std::string& name : order) {
        auto it = byName.find(name);
        out.push_back(it == byName.end() ? Seen{"<missing>", name, ""} : it->second);
    }
    if (byName.size() != order.size()) out.push_back(Seen{"<extra objects>", std::to_string(byName.size()), ""});
    return out;
}

Seen Expected(const Kind& kind, const std::string& name, const std::string& read) {
    return Seen{kind.block, name, std::string(kind.block) == "RECORD_LAYOUT" ? "" : read};
}

// The issue as it was met: a Windows path closing a long identifier, the next object
// after it. Every ending before every kind of object, on the same line and on the next.
TEST(A2lQuotedString, EveryEndingBeforeEveryKindOfObject) {
    for (const Quoted& q : kEndings) {
        for (const Kind& next : kKinds) {
            for (const char* gap : {" ", "\n  "}) {
                SCOPED_TRACE(q.written + " before " + next.block + (gap[0] == '\n' ? " (next line)" : ""));
                const std::string body = kKinds[0].write("First", q.written, gap) + "\n" +
                                         next.write("Second", q.written, gap) + "\n" +
                                         kKinds[0].write("Third", "\"after\"", " ");
                LogCapture capture;
                A2lAsap2 model;
                ASSERT_EQ(ParseA2lText(a2ltest::WrapModule(body), model), A2lResultCode::OK);
                ASSERT_EQ(model.project.modules.size(), 1u);
                const std::vector<Seen> want = {Expected(kKinds[0], "First", q.read), Expected(next, "Second", q.read),
                                                Expected(kKinds[0], "Third", "after")};
                EXPECT_EQ(Objects(model.project.modules[0], {"First", "Second", "Third"}), want);
                EXPECT_EQ(model.project.modules[0].measurements[0].dataType, SerializeA2l::DT_UBYTE);
                EXPECT_TRUE(capture.raw.empty()) << capture.raw.front();
            }
        }
    }
}

// Random modules: objects of random kinds, each with a string of random words, quotes inside
// written either way and any ending, laid out on one line or over several. Every object is
// read, with the text its strings were written for.
TEST(A2lQuotedString, SeededModulesKeepEveryObject) {
    std::mt19937 rng(90);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const char* const words[] = {"dir", "C:\\tmp", "UBYTE", "12", "0x10", "/end", "/begin", "x y", "", "MEASUREMENT"};
    for (int round = 0; round < 300; ++round) {
        std::string body;
        std::vector<std::string> order;
        std::vector<Seen> want;
        const std::size_t objects = 1 + pick(12);
        for (std::size_t k = 0; k < objects; ++k) {
            Quoted s{"\"", ""};
            const std::size_t parts = pick(4);
            for (std::size_t p = 0; p < parts; ++p) {
                const std::string word = words[pick(std::size(words))];
                switch (pick(4)) {
                case 0: s.written += "\\\"" + word + "\\\""; s.read += "\"" + word + "\""; break;
                case 1: s.written += "\"\"" + word + "\"\""; s.read += "\"" + word + "\""; break;
                case 2: s.written += "\\\" " + word; s.read += "\" " + word; break;
                default: s.written += word; s.read += word; break;
                }
                if (pick(2)) {
                    s.written += ' ';
                    s.read += ' ';
                }
            }
            switch (pick(4)) {
            case 0: s.written += "\\\""; s.read += "\\"; break;           // a backslash ends it
            case 1: s.written += "\"\"\""; s.read += "\""; break;         // a doubled quote ends it
            case 2: s.written += "\\\"\""; s.read += "\""; break;         // an escaped quote ends it
            default: s.written += "end\""; s.read += "end"; break;
            }
            const Kind& kind = kKinds[pick(std::size(kKinds))];
            const std::string name = "O" + std::to_string(k);
            body += kind.write(name, s.written, pick(2) ? " " : "\n   ") + (pick(2) ? "\n" : " ");
            order.push_back(name);
            want.push_back(Expected(kind, name, s.read));
        }
        SCOPED_TRACE(body);
        LogCapture capture;
        A2lAsap2 model;
        ASSERT_EQ(ParseA2lText(a2ltest::WrapModule(body), model), A2lResultCode::OK);
        ASSERT_EQ(model.project.modules.size(), 1u);
        ASSERT_EQ(Objects(model.project.modules[0], order), want);
        ASSERT_TRUE(capture.raw.empty()) << capture.raw.front();
    }
}

// Where the text after a backslash-quote fits neither reading, or a string swallows the
// start of a block, the line in doubt is named: nothing is lost without a word.
TEST(A2lQuotedString, DoubtsNameTheirLine) {
    struct Case {
        std::string body;
        std::string message;
        const char* longIdentifier;  // of the measurement A, still read; null: not looked at
    };
    const Case cases[] = {
        // A comment that ends in a quote: both readings meet again on the next line.
        {"/begin MEASUREMENT A \"dir\\\" // see \"\n  UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] in doubt whether \\\" ends its quoted string, read as its end", "dir\\"},
        {"/begin MEASUREMENT A \"dir\\\" see // \"\n  UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] in doubt whether \\\" ends its quoted string, read as a quote inside it", "dir\" see // "},
        // A string left open runs over the next object's "/begin".
        {"/begin MEASUREMENT A \"open UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/begin MEASUREMENT B \"b\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] the quoted string that begins here holds /begin at the start of line 5: its end is in doubt",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture capture;
        A2lAsap2 model;
        ParseA2lText(a2ltest::WrapModule(c.body), model);
        const std::vector<a2ltest::LoggedLine> lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].origin, "A2LParser::nextToken");
        EXPECT_EQ(lines[0].message, c.message);
        if (c.longIdentifier) {
            ASSERT_EQ(model.project.modules.size(), 1u);
            ASSERT_EQ(model.project.modules[0].measurements.size(), 1u);
            EXPECT_EQ(model.project.modules[0].measurements[0].longIdentifier, c.longIdentifier);
            EXPECT_EQ(model.project.modules[0].measurements[0].dataType, SerializeA2l::DT_UBYTE);
        }
    }
}

}  // namespace a2lquote
