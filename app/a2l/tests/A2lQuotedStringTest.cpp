// Quoted strings whose text holds quotes or ends in a backslash: where each string ends is
// told from what follows it, and no object after such a string is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "A2lWrittenFile.h"
#include "app/a2l/A2LParser.h"
#include "testkit/TestUtil.h"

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
    for (const auto& x : m.measurements) {
        std::vector<std::string_view> more;  // a format and a unit where the text gives them
        for (std::string_view t : {x.format.view(), x.physUnit.view()})
            if (!t.empty()) more.push_back(t);
        add("MEASUREMENT", x.name, std::string(x.longIdentifier), more);
    }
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

// Random files as files are written (A2lWrittenFile.h): strings of every ending in every place
// a string stands, comments holding quotes between any two tokens, A2ML blocks, /include lines,
// words in UTF-8 and in the code page of the file's tool (Chinese in GBK from the whole common
// set, files whose Chinese all happens to be valid UTF-8, files of a page holding UTF-8 words
// too), a byte-order mark, UTF-16. Each is read and compared with what was written, object by
// object and field by field, a text as the file's one encoding makes it; the /include lines
// are named in the result with their line and file. A file of a page has every string that
// holds a byte above 0x7F named, with the page, and read as the page reads it, or, where the
// reader took another reading and says so, named. A UTF-8 file is read as UTF-8, a string
// named only where another reading was in doubt. Where the reader names a line in doubt (a
// quote both readings allow), the object there is only required to be kept.
// A search by hand reads more files: LS_A2L_ROUNDS=n (400 files a round), from LS_A2L_SEED=s;
// LS_A2L_FILES=k reads k files (one to replay a seed).
TEST(A2lQuotedString, SeededFilesReadAsWritten) {
    const int files = std::getenv("LS_A2L_FILES") ? testkit::EnvCount("LS_A2L_FILES", 1)
                                                   : 400 * testkit::EnvCount("LS_A2L_ROUNDS", 1);
    const std::uint32_t seed = static_cast<std::uint32_t>(testkit::EnvCount("LS_A2L_SEED", 101, 0));
    struct Tally {
        std::size_t objects = 0, strings = 0, fields = 0, doubts = 0, objectsInDoubt = 0;
        std::size_t refused = 0, filesMissingObjects = 0, objectsMissing = 0, filesDiffering = 0, otherFaults = 0;
        std::size_t highStrings = 0, marked = 0, utf16 = 0, textsMisnamed = 0;
        std::size_t legacy = 0, utf8Alike = 0, mixed = 0, chinese = 0, chineseUtf8Alike = 0;
        std::size_t readOtherwiseNamed = 0, filesInDoubt = 0, utf8FilesInDoubt = 0;
    } t;
    std::vector<std::string> faults;  // the first few, whole
    auto fault = [&faults](std::uint32_t fileSeed, const std::string& text, const std::string& what) {
        if (faults.size() < 3) faults.push_back("seed " + std::to_string(fileSeed) + ": " + what + "\n" + text);
    };
    static constexpr A2lCodePage kPages[] = {A2lCodePage::Utf8, A2lCodePage::Windows1252, A2lCodePage::Cp437,
                                             A2lCodePage::Legacy, A2lCodePage::Cp850};
    for (int i = 0; i < files; ++i) {
        const std::uint32_t fileSeed = seed + static_cast<std::uint32_t>(i);
        const a2lwritten::WrittenFile file = a2lwritten::Writer(fileSeed).Write();
        t.strings += file.strings;
        t.legacy += file.page == a2lwritten::Page::Legacy;
        t.utf8Alike += file.utf8Alike;
        t.mixed += file.mixed;
        t.chinese += file.chinese;
        t.chineseUtf8Alike += file.chineseUtf8Alike;
        LogCapture quiet;
        A2lAsap2 model;
        A2lReadNotes notes;
        if (ParseA2lText(file.text, model, &notes) != A2lResultCode::OK) {
            ++t.refused;
            fault(fileSeed, file.text, "refused");
            continue;
        }
        std::vector<int> doubtLines, decodedTexts, textsInDoubt;
        std::vector<std::pair<int, std::string>> includes;
        for (const A2lReadNote& n : notes.listed) {
            if (n.kind == A2lReadNote::Kind::QuoteInDoubt) doubtLines.push_back(n.line);
            else if (n.kind == A2lReadNote::Kind::IncludeNotRead) includes.emplace_back(n.line, n.name);
            else if (n.kind == A2lReadNote::Kind::TextDecoded) decodedTexts.push_back(n.line);
            else if (n.kind == A2lReadNote::Kind::TextInDoubt) textsInDoubt.push_back(n.line);
            else {
                ++t.otherFaults;
                fault(fileSeed, file.text, "a string holds line " + std::to_string(n.otherLine) + ", starting " + n.name);
            }
        }
        t.doubts += doubtLines.size();
        t.filesInDoubt += notes.choice.why != A2lPageChoice::Why::Sure;
        t.utf8FilesInDoubt += notes.choice.why != A2lPageChoice::Why::Sure && file.page == a2lwritten::Page::None;
        if (includes != file.includes) {
            ++t.otherFaults;
            fault(fileSeed, file.text, "the /include lines are not named as written");
        }
        // The objects whose own text stands on a line named in doubt.
        auto inDoubt = [&doubtLines](const a2lwritten::Object& o) {
            return std::any_of(doubtLines.begin(), doubtLines.end(),
                               [&o](int line) { return o.firstLine <= line && line <= o.lastLine; });
        };
        std::vector<int> named = decodedTexts;
        named.insert(named.end(), textsInDoubt.begin(), textsInDoubt.end());
        auto namedWithin = [&named](const a2lwritten::Object& o) {
            return std::any_of(named.begin(), named.end(),
                               [&o](int line) { return o.firstLine <= line && line <= o.lastLine; });
        };
        // A CP850 file whose letters CP437 writes alike reads the same in either.
        const A2lCodePage page = file.page == a2lwritten::Page::Cp850 && file.like437 &&
                                         notes.codePage == A2lCodePage::Cp437
                                     ? A2lCodePage::Cp437
                                     : kPages[static_cast<int>(file.page)];
        const std::vector<a2lwritten::Object> read = a2lwritten::ReadObjects(model);
        bool missing = false, differing = false;
        for (const a2lwritten::Object& w : file.objects) {
            ++t.objects;
            auto r = std::find_if(read.begin(), read.end(),
                                  [&w](const a2lwritten::Object& o) { return o.kind == w.kind && o.name == w.name; });
            if (r == read.end()) {
                ++t.objectsMissing;
                missing = true;
                fault(fileSeed, file.text, w.kind + " " + w.name + " is missing");
                continue;
            }
            if (inDoubt(w)) {
                ++t.objectsInDoubt;
                continue;
            }
            t.fields += w.fields.size();
            if (r->fields == w.fields) continue;
            // A file of a page holding UTF-8 words, some read as the UTF-8 they are (all where
            // UTF-8 reads the file best, its page's texts in the page).
            auto asUtf8 = [&](const std::string& written, const std::string& got) {
                const std::size_t eq = written.find('=');
                if (!notes.choice.runsInOther || eq == std::string::npos) return false;
                const auto words = file.utf8Words.find(written.substr(eq + 1));
                if (words == file.utf8Words.end() || words->second.size() > 10) return false;
                const std::size_t n = words->second.size();
                for (std::size_t mask = 1; mask < (std::size_t{1} << n); ++mask) {
                    std::string text = words->first;
                    for (std::size_t k = n; k-- > 0;)
                        if (mask >> k & 1) text.replace(words->second[k].at, words->second[k].length, words->second[k].utf8);
                    if (got == written.substr(0, eq + 1) + text) return true;
                }
                return false;
            };
            if (r->fields.size() == w.fields.size() &&
                std::equal(w.fields.begin(), w.fields.end(), r->fields.begin(),
                           [&](const std::string& a, const std::string& b) { return a == b || asUtf8(a, b); }))
                continue;
            // A text read otherwise than the file means is named, read in another reading than the
            // file's, which only a file of a page holding UTF-8 words too, or one valid as UTF-8
            // too, may be read in: in the file's own reading it reads as the file means it.
            if (namedWithin(w) && notes.codePage != page && (file.mixed || notes.codePage == A2lCodePage::Utf8)) {
                ++t.readOtherwiseNamed;
                continue;
            }
            differing = true;
            std::size_t k = 0;
            while (k < w.fields.size() && k < r->fields.size() && w.fields[k] == r->fields[k]) ++k;
            fault(fileSeed, file.text,
                  w.kind + " " + w.name + ": written " + (k < w.fields.size() ? w.fields[k] : "<nothing more>") +
                      ", read " + (k < r->fields.size() ? r->fields[k] : "<nothing more>") + " and not named");
        }
        if (read.size() != file.objects.size()) {
            ++t.otherFaults;
            fault(fileSeed, file.text, std::to_string(read.size()) + " objects read, " +
                                           std::to_string(file.objects.size()) + " written");
        }
        // Which strings are named: outside the objects in doubt, whose strings may be read apart.
        auto lineInDoubt = [&](int line) {
            return std::any_of(file.objects.begin(), file.objects.end(), [&](const a2lwritten::Object& o) {
                return inDoubt(o) && o.firstLine <= line && line <= o.lastLine;
            });
        };
        auto clear = [&](std::vector<int> lines) {
            lines.erase(std::remove_if(lines.begin(), lines.end(), lineInDoubt), lines.end());
            std::sort(lines.begin(), lines.end());
            return lines;
        };
        t.highStrings += file.highStrings.size();
        t.marked += std::string(file.form) == "UTF-8 mark";
        t.utf16 += std::string(file.form) == "UTF-16";
        std::string misnamed;
        const std::vector<int> high = clear(file.highStrings);
        const std::vector<int> decoded = clear(decodedTexts);
        if (notes.codePage == A2lCodePage::Utf8) {
            // Read as UTF-8: nothing decoded but texts of a page pasted in; a string named in
            // doubt holds bytes above 0x7F. A file of a page read so must be in doubt, with every
            // such string named.
            const std::vector<int> doubted = clear(textsInDoubt);
            if ((!decodedTexts.empty() && !notes.choice.runsInOther) ||
                !std::includes(high.begin(), high.end(), decoded.begin(), decoded.end()) ||
                !std::includes(high.begin(), high.end(), doubted.begin(), doubted.end()))
                misnamed = "texts named that are UTF-8";
            else if (page != A2lCodePage::Utf8 && !high.empty() &&
                     (notes.choice.runsInOther ? decoded.empty() && !file.mixed  // its page's texts named
                                               : notes.choice.why == A2lPageChoice::Why::Sure || doubted != high))
                misnamed = "a file of a page read as UTF-8 without naming its texts";
        } else {
            // One page for every byte above 0x7F: every string holding one is named, and no other;
            // a UTF-8 word pasted in that the page cannot decode may be read as UTF-8, unnamed.
            const bool named = notes.choice.runsInOther ? std::includes(high.begin(), high.end(), decoded.begin(), decoded.end())
                                                        : decoded == high;
            if (!textsInDoubt.empty() || !named) misnamed = "the decoded texts named otherwise";
            // A file of one page is read in it; one of a page holding UTF-8 words too may be
            // read in another, said so where UTF-8 was weighed against it.
            else if (notes.codePage != page && (!file.mixed || page == A2lCodePage::Utf8))
                misnamed = "read in another page";
        }
        if (!misnamed.empty()) {
            ++t.textsMisnamed;
            fault(fileSeed, file.text,
                  misnamed + ": " + std::to_string(decodedTexts.size()) + " texts decoded and " +
                      std::to_string(textsInDoubt.size()) + " in doubt named, " + std::to_string(high.size()) +
                      " strings hold bytes above 0x7F; read as " + A2lCodePageName(notes.codePage) + ", written in " +
                      A2lCodePageName(page));
        }
        t.filesMissingObjects += missing;
        t.filesDiffering += differing;
    }
    std::printf("[ read as written ] %d files (%zu with UTF-8's mark, %zu in UTF-16; %zu in the legacy page, %zu of "
                "them valid UTF-8 too; %zu of a page with UTF-8 words), %zu objects (%zu in doubt, kept), %zu strings "
                "(%zu with bytes above 0x7F), %zu Chinese words (%zu of them valid UTF-8), %zu fields compared; %zu "
                "lines named in doubt, %zu files whose reading is in doubt (%zu of UTF-8), %zu objects read otherwise and "
                "named; "
                "refused %zu, files with objects missing %zu (%zu objects), files with fields read otherwise unnamed "
                "%zu, files whose texts were named otherwise %zu, other faults %zu\n",
                files, t.marked, t.utf16, t.legacy, t.utf8Alike, t.mixed, t.objects, t.objectsInDoubt, t.strings,
                t.highStrings, t.chinese, t.chineseUtf8Alike, t.fields, t.doubts, t.filesInDoubt, t.utf8FilesInDoubt,
                t.readOtherwiseNamed, t.refused, t.filesMissingObjects, t.objectsMissing, t.filesDiffering,
                t.textsMisnamed, t.otherFaults);
    EXPECT_EQ(t.refused + t.filesMissingObjects + t.filesDiffering + t.textsMisnamed + t.otherFaults, 0u);
    for (const std::string& f : faults) ADD_FAILURE() << f;
}

// Files as the reader met them, each read whole: the objects and their texts, and what the
// result names.
TEST(A2lQuotedString, FilesTheReaderMet) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<Seen> objects;  // MEASUREMENTs A, B, ... in order
        std::vector<A2lReadNote> notes;
    };
    auto measurement = [](const char* name, const char* text) { return Seen{"MEASUREMENT", name, text}; };
    const Case cases[] = {
        {"a quote after a backslash before a blank, and later an inch mark in a comment",
         "/begin MEASUREMENT A \"Pipe 2\\\" \" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/begin MEASUREMENT B /* 3\" */ \"b\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         {measurement("A", "Pipe 2\" "), measurement("B", "b")},
         {}},
        {"the inch mark inside the measurement whose string holds the quote",
         "/begin MEASUREMENT A \"Pipe 2\\\" \" /* 3\" */ UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         {measurement("A", "Pipe 2\" ")},
         {}},
        {"a folder before an A2ML block whose first quote follows a bracket",
         "/begin MEASUREMENT A \"C:\\tmp\\\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/begin A2ML\n  struct { taggedstruct { (\"ADDRESS_MAPPING\" ulong ulong)*; }; };\n/end A2ML\n"
         "/begin MEASUREMENT B \"b\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         {measurement("A", "C:\\tmp\\"), measurement("B", "b")},
         {}},
        {"two backslashes stay two: the text has no escape for a backslash",
         "/begin MEASUREMENT A \"\\\\srv\\share\\x.a2l\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/begin MEASUREMENT B \"C:\\tmp\\\\\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         {measurement("A", "\\\\srv\\share\\x.a2l"), measurement("B", "C:\\tmp\\\\")},
         {}},
        {"block words inside strings that a misread quote would take out of them as a block",
         "/begin MEASUREMENT A \"a\" UBYTE NO_COMPU_METHOD 0 0 0 255 FORMAT \"%6.2\\\" /begin \\\"\"\n"
         "  PHYS_UNIT \"mm \\\"A\\\" \"\"B\"\" /end \\\"\" /end MEASUREMENT",
         {measurement("A", "a|%6.2\" /begin \"|mm \"A\" \"B\" /end \"")},
         {}},
        {"an /include line inside the module",
         "/begin MEASUREMENT A \"a\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/include \"more.a2l\"\n"
         "/begin MEASUREMENT B \"b\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         {measurement("A", "a"), measurement("B", "b")},
         {A2lReadNote{.kind = A2lReadNote::Kind::IncludeNotRead, .line = 5, .name = "more.a2l"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture capture;
        A2lAsap2 model;
        A2lReadNotes notes;
        EXPECT_EQ(ParseA2lText(a2ltest::WrapModule(c.body), model, &notes), A2lResultCode::OK);
        EXPECT_EQ(notes.listed, c.notes);
        if (model.project.modules.size() != 1) {
            ADD_FAILURE() << "no module read";
            continue;
        }
        std::vector<std::string> order;
        for (const Seen& s : c.objects) order.push_back(s.name);
        EXPECT_EQ(Objects(model.project.modules[0], order), c.objects);
        for (const A2lMeasurement& m : model.project.modules[0].measurements) {
            EXPECT_EQ(m.dataType, SerializeA2l::DT_UBYTE) << m.name;
            EXPECT_EQ(m.upperLimit, 255.0) << m.name;
        }
    }
}

// Where both readings of a backslash-quote keep the file whole, or a string swallows the start
// of a block, the load's result names the line, as the log does: nothing is read otherwise than
// written without a word. Both readings keep every object; the quote is then read as the
// string's end, as a quote ends a string wherever no other reading does better.
TEST(A2lQuotedString, DoubtsNameTheirLine) {
    struct Case {
        std::string body;
        std::string message;
        A2lReadNote note;
        const char* longIdentifier;  // of the measurement A, still read; null: not looked at
    };
    using Kind = A2lReadNote::Kind;
    const Case cases[] = {
        // A comment that ends in a quote: both readings meet again on the next line.
        {"/begin MEASUREMENT A \"dir\\\" // see \"\n  UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] in doubt whether \\\" ends its quoted string, read as its end",
         {.kind = Kind::QuoteInDoubt, .line = 4, .readAsEnd = true}, "dir\\"},
        {"/begin MEASUREMENT A \"dir\\\" see // \"\n  UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] in doubt whether \\\" ends its quoted string, read as its end",
         {.kind = Kind::QuoteInDoubt, .line = 4, .readAsEnd = true}, "dir\\"},
        {"/begin MEASUREMENT A \"Pipe 2\\\" \" // 3\" pipe\n  UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] in doubt whether \\\" ends its quoted string, read as its end",
         {.kind = Kind::QuoteInDoubt, .line = 4, .readAsEnd = true}, "Pipe 2\\"},
        // A string left open runs over the next object's "/begin".
        {"/begin MEASUREMENT A \"open UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT\n"
         "/begin MEASUREMENT B \"b\" UBYTE NO_COMPU_METHOD 0 0 0 255 /end MEASUREMENT",
         "[Line 4] the quoted string that begins here holds /begin at the start of line 5: its end is in doubt",
         {.kind = Kind::StringHoldsBlock, .line = 4, .name = "/begin", .otherLine = 5}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        LogCapture capture;
        A2lAsap2 model;
        A2lReadNotes notes;
        ParseA2lText(a2ltest::WrapModule(c.body), model, &notes);
        const std::vector<a2ltest::LoggedLine> lines = capture.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].origin, "A2LParser::nextToken");
        EXPECT_EQ(lines[0].message, c.message);
        EXPECT_EQ(notes.listed, std::vector<A2lReadNote>{c.note});
        if (c.longIdentifier) {
            ASSERT_EQ(model.project.modules.size(), 1u);
            ASSERT_EQ(model.project.modules[0].measurements.size(), 1u);
            EXPECT_EQ(model.project.modules[0].measurements[0].longIdentifier, c.longIdentifier);
        }
    }
}

}  // namespace a2lquote
