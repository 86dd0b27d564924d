#pragma once
// Random A2L files written the way files write them, with what a reader should make of every
// object, field by field: strings in every place a string stands, ending in every way files end
// them (a Windows folder's backslash, a quote after a backslash or written twice, a doubled
// backslash), comments holding quotes between any two tokens, A2ML blocks whose strings follow
// brackets, and /include lines. Texts and comments hold words of other countries, in UTF-8 or
// in the one code page a file's tool wrote (Latin-1, CP437, the legacy page): Chinese words of
// the legacy page drawn from GB2312's 3,755 common characters, a fifth of which form valid UTF-8
// (some files hold only those, so that the whole file is valid UTF-8), glued to ASCII names as
// Chinese tools write them. A file of a page may hold words in UTF-8 too, which are bytes of its
// page as any other where the file is read in its page, and the UTF-8 they are where UTF-8 reads
// the file best (its page's texts then read in the page). A file may begin with UTF-8's
// byte-order mark or be written in UTF-16.
// What a text means is what the file's one encoding makes of its bytes, decoded here by iconv.
// Used by the seeded property test of the reader.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2lFileText.h"
#include "app/a2l/A2lModel.h"

namespace a2lwritten {

// One object as written or as read: its kind and name and each field as "key=value".
struct Object {
    std::string kind, name;
    std::vector<std::string> fields;
    int firstLine = 0, lastLine = 0;  // the lines its own text stands on (written side only)
};

// The code page a file's tool wrote its words in; None: UTF-8 only.
enum class Page { None, Latin1, Cp437, Legacy, Cp850 };

struct WrittenFile {
    std::string text;
    std::vector<Object> objects;                          // in file order
    std::vector<std::pair<int, std::string>> includes;    // the line and file of each /include
    std::size_t strings = 0;                              // quoted strings written
    Page page = Page::None;
    bool mixed = false;        // a file of a page that holds words written in UTF-8 too
    bool utf8Alike = false;    // a file of the legacy page whose Chinese all forms valid UTF-8
    bool like437 = false;      // a CP850 file whose bytes CP437 reads alike (no ø, Ø, ...)
    std::size_t chinese = 0;   // Chinese words of the legacy page written, and of them
    std::size_t chineseUtf8Alike = 0;  // those whose bytes form valid UTF-8
    std::vector<int> highStrings;  // the lines of the strings holding a byte above 0x7F
    // The UTF-8 words of a string of a file of a page, by the string's page reading: where each
    // stands in that reading, its length there and the UTF-8 it is. A reader may read any of
    // them as the UTF-8 it is (all, where UTF-8 reads the file best).
    struct Utf8Word {
        std::size_t at, length;
        std::string utf8;
    };
    std::map<std::string, std::vector<Utf8Word>> utf8Words;
    const char* form = "bytes";    // "bytes", "UTF-8 mark", "UTF-16"
};

// `bytes` decoded from the code page named as iconv names it, a byte it lacks as U+FFFD: what
// the bytes mean in a file of that page.
inline std::string Decoded(std::string_view bytes, const char* page) {
    std::string out;
    iconv_t cd = iconv_open("UTF-8", page);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buf[256];
        char* outPtr = buf;
        std::size_t outLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, sizeof buf - outLeft);
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

inline const char* IconvName(Page page) {
    switch (page) {
    case Page::Latin1: return "CP1252";
    case Page::Cp437: return "CP437";
    case Page::Legacy: return "CP936";
    case Page::Cp850: return "CP850";
    default: return "UTF-8";
    }
}

// A string as a file writes it (with its quotes) and the text a reader should make of it.
struct Quoted {
    std::string written, read;
    std::vector<WrittenFile::Utf8Word> utf8Words{};  // UTF-8 words in a file of a page
};

inline std::string Field(const char* key, std::string_view value) { return std::string(key) + "=" + std::string(value); }
inline std::string Field(const char* key, double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", value);
    return std::string(key) + "=" + buf;
}
inline std::string Field(const char* key, long long value) { return std::string(key) + "=" + std::to_string(value); }

// ---- the reading side: the same fields out of a module ------------------------------------

inline void AnnotationFields(std::vector<std::string>& f, const A2lList<A2lAnnotation>& list) {
    f.push_back(Field("annotations", static_cast<long long>(list.size())));
    for (const A2lAnnotation& a : list) {
        f.push_back(Field("label", a.label));
        f.push_back(Field("origin", a.origin));
        f.push_back(Field("text", a.text));
    }
}

inline void IfDataFields(std::vector<std::string>& f, const A2lIfData& d) {
    f.push_back(Field("params", static_cast<long long>(d.params.size())));
    for (const A2lText& p : d.params) f.push_back(Field("param", p));
    f.push_back(Field("blocks", static_cast<long long>(d.blocks.size())));
    for (const A2lIfBlock& b : d.blocks) {
        f.push_back(Field("block", b.name));
        for (const A2lText& p : b.params) f.push_back(Field("param", p));
    }
}

inline std::vector<Object> ReadObjects(const A2lAsap2& model) {
    std::vector<Object> out;
    // A new object with these fields; more may be appended to the list returned.
    auto add = [&out](const char* kind, std::string_view name, std::initializer_list<std::string> fields)
        -> std::vector<std::string>& {
        out.push_back(Object{kind, std::string(name), fields});
        return out.back().fields;
    };
    using N = long long;
    const A2lProject& project = model.project;
    add("PROJECT", project.name, {Field("longIdentifier", project.longIdentifier)});
    const A2lHeader& h = project.header;
    if (h.valid)
        add("HEADER", "HEADER", {Field("comment", h.comment), Field("version", h.version), Field("projectNo", h.projectNo)});
    for (const A2lModule& m : project.modules) {
        add("MODULE", m.name, {Field("longIdentifier", m.longIdentifier)});
        const A2lModPar& p = m.modPar;
        if (!p.comment.empty() || !p.version.empty() || !p.supplier.empty())
            add("MOD_PAR", "MOD_PAR", {Field("comment", p.comment), Field("version", p.version), Field("supplier", p.supplier)});
        for (const A2lMeasurement& x : m.measurements) {
            auto& f = add("MEASUREMENT", x.name,
                          {Field("longIdentifier", x.longIdentifier), Field("dataType", N(x.dataType)),
                           Field("conversion", x.conversion), Field("resolution", N(x.resolution)),
                           Field("accuracy", x.accuracy), Field("lowerLimit", x.lowerLimit),
                           Field("upperLimit", x.upperLimit), Field("format", x.format), Field("physUnit", x.physUnit),
                           Field("ecuAddress", N(x.ecuAddress))});
            AnnotationFields(f, x.annotations);
            f.push_back(Field("ifDatas", N(x.ifDatas.size())));
            for (const A2lIfData& d : x.ifDatas) IfDataFields(f, d);
        }
        for (const A2lCharacteristic& x : m.characteristics)
            AnnotationFields(add("CHARACTERISTIC", x.name,
                                 {Field("longIdentifier", x.longIdentifier), Field("type", N(x.type)),
                                  Field("address", N(x.address)), Field("deposit", x.deposit), Field("maxDiff", x.maxDiff),
                                  Field("conversion", x.conversion), Field("lowerLimit", x.lowerLimit),
                                  Field("upperLimit", x.upperLimit), Field("format", x.format),
                                  Field("physUnit", x.physUnit)}),
                             x.annotations);
        for (const A2lAxisPts& x : m.axisPtses)
            add("AXIS_PTS", x.name,
                {Field("longIdentifier", x.longIdentifier), Field("address", N(x.address)),
                 Field("inputQuantity", x.inputQuantity), Field("deposit", x.depositOfRecordLayout),
                 Field("maxDiff", x.maxDiff), Field("conversion", x.conversion), Field("maxAxisPoints", N(x.maxAxisPoints)),
                 Field("lowerLimit", x.lowerLimit), Field("upperLimit", x.upperLimit), Field("format", x.format)});
        for (const A2lCompuMethod& x : m.compuMethods)
            add("COMPU_METHOD", x.name,
                {Field("longIdentifier", x.longIdentifier), Field("convType", N(x.convType)), Field("format", x.format),
                 Field("unit", x.unit)});
        // COMPU_TAB and COMPU_VTAB: pairs of numbers, or of a number and a text.
        auto valuePairs = [&add](const char* kind, const auto& x) {
            auto& f = add(kind, x.name,
                          {Field("longIdentifier", x.longIdentifier), Field("type", N(x.type)),
                           Field("pairs", N(x.numberValuePairs))});
            for (const auto& v : x.values) f.insert(f.end(), {Field("val1", v.val1), Field("val2", v.val2)});
            f.push_back(Field("defaultValue", x.defaultValue));
        };
        for (const A2lCompuTab& x : m.compuTables) valuePairs("COMPU_TAB", x);
        for (const A2lCompuVTab& x : m.compuVTables) valuePairs("COMPU_VTAB", x);
        for (const A2lCompuVTabRange& x : m.compuVTabRanges) {
            auto& f = add("COMPU_VTAB_RANGE", x.name,
                          {Field("longIdentifier", x.longIdentifier), Field("triples", N(x.numberValueTriples))});
            for (const A2lCompuVTabRangeValue& v : x.values)
                f.insert(f.end(), {Field("val1", v.val1), Field("val2", v.val2), Field("val3", v.val3)});
        }
        for (const A2lGroup& x : m.groups) {
            auto& f = add("GROUP", x.name, {Field("longIdentifier", x.longIdentifier), Field("root", N(x.root))});
            AnnotationFields(f, x.annotations);
            for (const A2lText& r : x.refMeasurement) f.push_back(Field("refMeasurement", r));
        }
        for (const A2lRecordLayout& x : m.recordLayouts)
            add("RECORD_LAYOUT", x.name,
                {Field("position", N(x.fncValues.position)), Field("dataType", N(x.fncValues.dataType))});
        for (const A2lIfData& x : m.ifDatas) IfDataFields(add("IF_DATA", x.name, {}), x);
    }
    return out;
}

// ---- the writing side ---------------------------------------------------------------------

class Writer {
public:
    explicit Writer(std::uint32_t seed) : rng_(seed) {}

    WrittenFile Write() {
        file_ = WrittenFile{};
        line_ = 1;
        notUtf8Written_ = false;
        file_.page = static_cast<Page>(Pick(5));
        file_.mixed = file_.page != Page::None && Pick(4) == 0;
        file_.utf8Alike = file_.page == Page::Legacy && !file_.mixed && Pick(3) == 0;
        if (Pick(4) == 0) Include();
        Token("ASAP2_VERSION");
        Token("1");
        Token("61");
        Begin("PROJECT", "P", true);
        Object& project = Open("PROJECT", "P");
        project.fields.push_back(Field("longIdentifier", String()));
        project.lastLine = line_;
        if (Pick(2)) {
            Begin("HEADER", nullptr, true);
            Object& header = Open("HEADER", "HEADER");
            const std::string comment = String();
            Token("VERSION");
            const std::string version = String();
            Token("PROJECT_NO");
            Token("P1");
            header.fields = {Field("comment", comment), Field("version", version), Field("projectNo", "P1")};
            End("HEADER");
            header.lastLine = line_;
        }
        Begin("MODULE", "M", true);
        Object& module = Open("MODULE", "M");
        module.fields.push_back(Field("longIdentifier", String()));
        module.lastLine = line_;
        if (Pick(3) == 0) A2ml();
        if (Pick(3) == 0) ModPar();
        const std::size_t objects = 1 + Pick(10);
        for (std::size_t k = 0; k < objects; ++k) {
            if (Pick(6) == 0) Include();
            if (Pick(8) == 0) A2ml();
            Element("O" + std::to_string(k));
        }
        End("MODULE");
        End("PROJECT");
        if (Pick(2)) Raw("\n");
        file_.like437 = file_.page == Page::Cp850 && Decoded(file_.text, "CP437") == Decoded(file_.text, "CP850");
        if (Pick(5) == 0) {
            file_.text = "\xEF\xBB\xBF" + file_.text;
            file_.form = "UTF-8 mark";
        } else if (file_.page == Page::None && Pick(5) == 0) {
            file_.text = a2ltest::Utf16Bytes(file_.text, Pick(2));
            file_.form = "UTF-16";
        }
        return std::move(file_);
    }

private:
    std::size_t Pick(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }

    // A word of another country: as the file's tool wrote it, and as a reader shows it (UTF-8).
    struct Word {
        std::string written, read;
        std::string utf8Read{};  // a UTF-8 word in a file of a page: the UTF-8 it is
    };

    // A Chinese word of one to four characters as the legacy page (GBK) writes it, from the
    // common characters: leads 0xB0 to 0xD7, seconds 0xA1 to 0xFE, D7FA to D7FE unused. Those
    // with a lead from 0xC2 and a second to 0xBF are two bytes of valid UTF-8. Glued to ASCII
    // before or after as often as not ("BMS状态", "CAN1模式", "电机_1").
    Word Chinese(bool utf8Alike) {
        static const char* const kBefore[] = {"", "", "BMS", "CAN1", "Motor_", "12", "(", "x"};
        static const char* const kAfter[] = {"", "", "A", "_1", ")", "3", "V"};
        std::string gbk;
        bool alike = true;
        for (std::size_t n = 1 + Pick(4); n > 0; --n) {
            unsigned lead, second;
            if (utf8Alike) {
                lead = 0xC2 + static_cast<unsigned>(Pick(0xD7 - 0xC2 + 1));
                second = 0xA1 + static_cast<unsigned>(Pick(0xBF - 0xA1 + 1));
            } else {
                do {
                    lead = 0xB0 + static_cast<unsigned>(Pick(0xD7 - 0xB0 + 1));
                    second = 0xA1 + static_cast<unsigned>(Pick(0xFE - 0xA1 + 1));
                } while (lead == 0xD7 && second >= 0xFA);
            }
            alike = alike && lead >= 0xC2 && second <= 0xBF;
            gbk += static_cast<char>(lead);
            gbk += static_cast<char>(second);
        }
        ++file_.chinese;
        file_.chineseUtf8Alike += alike;
        const std::string before = kBefore[Pick(std::size(kBefore))], after = kAfter[Pick(std::size(kAfter))];
        return {before + gbk + after, before + Decoded(gbk, "CP936") + after};
    }

    Word Foreign() {
        struct Spelled {
            const char* utf8;
            const char* latin1;
            const char* cp437;
            const char* legacy;
        };
        // Each word alone tells its page; GBK's second bytes here are never a quote or backslash.
        static const Spelled kWords[] = {
            {"\xC2\xB0" "C", "\xB0" "C", "\xF8" "C", "\xA1\xE6"},
            {"K\xC3\xBC" "hler", "K\xFC" "hler", "K\x81" "hler", "\xC0\xE4\xC8\xB4\xD2\xBA\xCE\xC2\xB6\xC8"},
            {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xF6\xDF" "e", "Gr\x94\xE1" "e", "\xB7\xA2\xB6\xAF\xBB\xFA"},
            {"K\xC3\xA4" "lte", "K\xE4" "lte", "K\x84" "lte", "\xCE\xC2\xB6\xC8"},
        };
        static const char* const kLegacyRead[] = {"\xE2\x84\x83", "\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2\xE6\xB8\xA9\xE5\xBA\xA6",
                                                  "\xE5\x8F\x91\xE5\x8A\xA8\xE6\x9C\xBA", "\xE6\xB8\xA9\xE5\xBA\xA6"};
        const std::size_t k = Pick(std::size(kWords));
        const Spelled& w = kWords[k];
        if (file_.utf8Alike) return Chinese(true);
        // Chinese in UTF-8, as newer tools write it.
        if (file_.page == Page::None && Pick(3) == 0) {
            const Word c = Chinese(false);
            return {c.read, c.read};
        }
        // A word in UTF-8 in a file of a page is bytes of that page like any other: read so. The
        // file's first word is one only its page writes so, or it would be a UTF-8 file.
        if (file_.page == Page::None || (file_.mixed && notUtf8Written_ && Pick(3) == 0))
            return {w.utf8, Decoded(w.utf8, IconvName(file_.page)), file_.page == Page::None ? "" : w.utf8};
        Word word;
        // Norwegian in CP850, whose ø and Ø CP437 writes as ¢ and ¥ ("Åpen" both write alike).
        static const Word kNorwegian[] = {{"Sj\x9B", "Sj\xC3\xB8"},
                                          {"Kj\x9Blev\x91ske", "Kj\xC3\xB8lev\xC3\xA6ske"},
                                          {"\x9Dl", "\xC3\x98l"},
                                          {"\x8Fpen", "\xC3\x85pen"}};
        const std::size_t n = Pick(std::size(kNorwegian));
        if (file_.page == Page::Legacy && Pick(2)) word = Chinese(false);
        else if (file_.page == Page::Cp850 && Pick(2)) word = kNorwegian[n];
        else if (file_.page == Page::Latin1) word = {w.latin1, w.utf8};
        else if (file_.page == Page::Cp437 || file_.page == Page::Cp850) word = {w.cp437, w.utf8};
        else word = {w.legacy, kLegacyRead[k]};
        notUtf8Written_ = notUtf8Written_ || Decoded(word.written, "UTF-8").find("\xEF\xBF\xBD") != std::string::npos;
        return word;
    }

    void Raw(std::string_view s) {
        for (char c : s)
            if (c == '\n') ++line_;
        file_.text.append(s);
    }

    // What stands between two tokens: blanks, or a comment that holds quotes, backslashes or
    // block words, which are the comment's and nobody's string.
    void Gap() {
        static const char* const kNotes[] = {"3\" pipe", "an inch: 3\"", "say \"hi\"", "\"", "C:\\tmp\\", "\\\"",
                                             "/begin X", "/end X", "it's", "\"quoted\" text", "a \" b \" c",
                                             "// twice", "/* not nested", "\"\"", "\\\\srv\\"};
        switch (Pick(13)) {
        case 12: Raw(" /* " + Foreign().written + " */ "); break;  // a comment is no text: it is not named
        case 0: Raw("\n    "); break;
        case 1: Raw("\t"); break;
        case 2: Raw(" \r\n  "); break;
        case 3: Raw(std::string(" /* ") + kNotes[Pick(std::size(kNotes))] + " */ "); break;
        case 4: Raw(std::string(" /*") + kNotes[Pick(std::size(kNotes))] + "*/\n  "); break;
        case 5: Raw(std::string(" // ") + kNotes[Pick(std::size(kNotes))] + "\n    "); break;
        case 6: Raw(std::string(" //") + kNotes[Pick(std::size(kNotes))] + "\n"); break;
        default: Raw(" "); break;
        }
    }

    void Token(std::string_view t) {
        Gap();
        Raw(t);
    }

    // "/begin NAME [name]": only blanks between the three, where a reader takes the next token
    // whatever it is.
    void Begin(const char* kind, const char* name, bool newLine) {
        Raw(newLine ? "\n" : " ");
        Raw("/begin ");
        Raw(kind);
        if (name) {
            Raw(" ");
            Raw(name);
        }
    }
    void End(const char* kind) {
        Gap();
        Raw("/end ");
        Raw(kind);
    }

    Object& Open(const char* kind, const std::string& name) {
        file_.objects.push_back(Object{kind, name, {}, line_, line_});
        return file_.objects.back();
    }

    void Include() {
        const std::string name = "inc" + std::to_string(Pick(100)) + ".aml";
        Raw("\n/include ");
        file_.includes.emplace_back(line_, name);
        Raw(Pick(2) ? "\"" + name + "\"" : name);
        Raw("\n");
    }

    // A string written in the next place: returns what it reads as.
    std::string String() {
        Quoted q = MakeString();
        ++file_.strings;
        Gap();
        if (A2lFindHighByte(q.written.data(), q.written.size())) file_.highStrings.push_back(line_);
        if (!q.utf8Words.empty()) file_.utf8Words[q.read] = q.utf8Words;
        Raw(q.written);
        return q.read;
    }

    Quoted MakeString() {
        for (;;) {
            Quoted s = MakeStringOnce();
            // A whole string that is a block word acts as one, as a reader does not tell a
            // quoted token from a bare one: files do not write such strings.
            std::string lower;
            for (char c : s.read) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            if (lower != "/begin" && lower != "/end" && lower != "/include") return s;
        }
    }

    Quoted MakeStringOnce() {
        static const char* const kWords[] = {"dir",     "C:\\tmp", "UBYTE",        "12",       "0x10",
                                             "/end",    "/begin",  "MEASUREMENT",  "x y",      "",
                                             "http://host/a", "/* no comment */", "a*b", "it's", "5 mm"};
        Quoted s{"\"", ""};
        const std::size_t parts = Pick(5);
        for (std::size_t p = 0; p < parts; ++p) {
            if (Pick(5) == 0) {
                // Blanks around it, as words stand: a letter right before or after is another word.
                const Word w = Foreign();
                s.written += " " + w.written + " ";
                if (!w.utf8Read.empty()) s.utf8Words.push_back({s.read.size() + 1, w.read.size(), w.utf8Read});
                s.read += " " + w.read + " ";
                continue;
            }
            std::string word = kWords[Pick(std::size(kWords))];
            switch (Pick(8)) {
            case 0: s.written += "\\\"" + word + "\\\""; s.read += "\"" + word + "\""; break;   // \"w\"
            case 1: s.written += "\"\"" + word + "\"\""; s.read += "\"" + word + "\""; break;   // ""w""
            case 2: s.written += word + "\\\" "; s.read += word + "\" "; break;                 // an inch: 3\" pipe
            case 3: s.written += "\\\\" + word; s.read += "\\\\" + word; break;                 // \\srv, as written
            case 4:
                // A string over two lines; a line inside it that starts with a block word is
                // what a string left open looks like, which files do not write.
                if (word.empty() || word[0] == '/') word = "w" + word;
                s.written += "\n  " + word;
                s.read += "\n  " + word;
                break;
            default: s.written += word; s.read += word; break;
            }
            if (Pick(2)) {
                s.written += ' ';
                s.read += ' ';
            }
        }
        switch (Pick(7)) {
        case 0: s.written += "\\\""; s.read += "\\"; break;            // a Windows folder: "C:\tmp\"
        case 1: s.written += "\\\" \""; s.read += "\" "; break;        // "Pipe 2\" "
        case 2: s.written += "\\\"\""; s.read += "\""; break;          // an escaped quote ends it
        case 3: s.written += "\"\"\""; s.read += "\""; break;          // a doubled quote ends it
        case 4: s.written += "\\\\\""; s.read += "\\\\"; break;        // a doubled backslash ends it
        case 5:
            if (parts == 0) {
                s.written += "\"";  // ""
                break;
            }
            [[fallthrough]];
        default: s.written += "end\""; s.read += "end"; break;
        }
        return s;
    }

    void A2ml() {
        static const char* const kBodies[] = {
            "block \"IF_DATA\" taggedunion if_data {\n"
            "    \"DIM\" struct { taggedstruct { (block \"ADDRESS_MAPPING\" struct { ulong; ulong; })*; }; };\n  };",
            "struct { taggedstruct { (\"ADDRESS_MAPPING\" ulong ulong)*; (\"EVENT\" uint)*; }; };",
            "enum { \"A B\" = 0, \"C\" = 1 }; /* an inch: 3\" */ (\"X\" uint)*;",
            "taggedstruct { (\"EVENT\" uint)*; }; // say \"hi\n  block \"T\" uint;",
        };
        Raw("\n/begin A2ML\n  ");
        Raw(kBodies[Pick(std::size(kBodies))]);
        Raw("\n/end A2ML");
    }

    void ModPar() {
        Begin("MOD_PAR", nullptr, true);
        Object& o = Open("MOD_PAR", "MOD_PAR");
        const std::string comment = String();
        Token("VERSION");
        const std::string version = String();
        Token("SUPPLIER");
        const std::string supplier = String();
        o.fields = {Field("comment", comment), Field("version", version), Field("supplier", supplier)};
        End("MOD_PAR");
        o.lastLine = line_;
        // A module's parameters without a text are not told from none at all.
        if (comment.empty() && version.empty() && supplier.empty()) file_.objects.pop_back();
    }

    // A number as written and as read.
    struct Number {
        const char* text;
        double value;
    };
    Number Num() {
        static const Number kNumbers[] = {{"0", 0}, {"255", 255}, {"-12.5", -12.5}, {"1e3", 1000}, {"0.25", 0.25}};
        return kNumbers[Pick(std::size(kNumbers))];
    }
    double NumToken() {
        const Number n = Num();
        Token(n.text);
        return n.value;
    }

    void Annotation(std::size_t& count, std::vector<std::string>& list) {
        Begin("ANNOTATION", nullptr, Pick(2));
        Token("ANNOTATION_LABEL");
        const std::string label = String();
        Token("ANNOTATION_ORIGIN");
        const std::string origin = String();
        Begin("ANNOTATION_TEXT", nullptr, Pick(2));
        std::string text;
        std::vector<WrittenFile::Utf8Word> words;
        for (std::size_t i = 0, n = 1 + Pick(2); i < n; ++i) {
            const std::string part = String();
            if (const auto at = file_.utf8Words.find(part); at != file_.utf8Words.end())
                for (WrittenFile::Utf8Word w : at->second) words.push_back({w.at + text.size(), w.length, w.utf8});
            text += part;
        }
        if (!words.empty()) file_.utf8Words[text] = words;
        End("ANNOTATION_TEXT");
        End("ANNOTATION");
        ++count;
        list.push_back(Field("label", label));
        list.push_back(Field("origin", origin));
        list.push_back(Field("text", text));
    }
    void Annotations(std::vector<std::string>& f) {
        std::size_t count = 0;
        std::vector<std::string> list;
        if (Pick(3) == 0) Annotation(count, list);
        f.push_back(Field("annotations", static_cast<long long>(count)));
        f.insert(f.end(), list.begin(), list.end());
    }

    // Keyword and value, or nothing: what the reader then holds.
    std::string Optional(const char* keyword) {
        if (Pick(2)) return {};
        Token(keyword);
        return String();
    }

    // An IF_DATA's own content: strings and a nested block.
    void IfDataBody(std::vector<std::string>& f) {
        const std::string a = String();
        Token("12");
        const std::string b = String();
        f.push_back(Field("params", 3LL));
        f.push_back(Field("param", a));
        f.push_back(Field("param", "12"));
        f.push_back(Field("param", b));
        Begin("BLOB", nullptr, Pick(2));
        const std::string c = String();
        End("BLOB");
        f.push_back(Field("blocks", 1LL));
        f.push_back(Field("block", "BLOB"));
        f.push_back(Field("param", c));
        End("IF_DATA");
    }

    void Element(const std::string& name) {
        static const char* const kKinds[] = {"MEASUREMENT", "CHARACTERISTIC", "AXIS_PTS", "COMPU_METHOD",
                                             "COMPU_TAB",   "COMPU_VTAB",     "COMPU_VTAB_RANGE",
                                             "GROUP",       "RECORD_LAYOUT",  "IF_DATA"};
        const std::string kind = kKinds[Pick(std::size(kKinds))];
        Begin(kind.c_str(), kind == "IF_DATA" ? nullptr : name.c_str(), Pick(4) != 0);
        if (kind == "IF_DATA") Raw(" " + name);
        const std::size_t index = file_.objects.size();
        Open(kind.c_str(), name);
        std::vector<std::string> f;
        if (kind == "MEASUREMENT") {
            f.push_back(Field("longIdentifier", String()));
            static const std::pair<const char*, long long> kTypes[] = {{"UBYTE", 1}, {"SWORD", 4}, {"FLOAT32_IEEE", 9}};
            const auto& type = kTypes[Pick(std::size(kTypes))];
            Token(type.first);
            Token("NO_COMPU_METHOD");
            Token("1");
            const double accuracy = NumToken();
            const double lower = NumToken();
            const double upper = NumToken();
            const std::string format = Optional("FORMAT");
            const std::string unit = Optional("PHYS_UNIT");
            long long address = 0;
            if (Pick(2)) {
                Token("ECU_ADDRESS");
                Token("0x1234");
                address = 0x1234;
            }
            f.insert(f.end(), {Field("dataType", type.second), Field("conversion", "NO_COMPU_METHOD"),
                               Field("resolution", 1LL), Field("accuracy", accuracy), Field("lowerLimit", lower),
                               Field("upperLimit", upper), Field("format", format), Field("physUnit", unit),
                               Field("ecuAddress", address)});
            Annotations(f);
            if (Pick(3) == 0) {
                Begin("IF_DATA", nullptr, Pick(2));
                Raw(" DIM");
                f.push_back(Field("ifDatas", 1LL));
                IfDataBody(f);
            } else {
                f.push_back(Field("ifDatas", 0LL));
            }
        } else if (kind == "CHARACTERISTIC") {
            f.push_back(Field("longIdentifier", String()));
            Token("VALUE");
            Token("0x100");
            Token("RL");
            const double maxDiff = NumToken();
            Token("NO_COMPU_METHOD");
            const double lower = NumToken();
            const double upper = NumToken();
            const std::string format = Optional("FORMAT");
            const std::string unit = Optional("PHYS_UNIT");
            f.insert(f.end(), {Field("type", 8LL), Field("address", 0x100LL), Field("deposit", "RL"),
                               Field("maxDiff", maxDiff), Field("conversion", "NO_COMPU_METHOD"),
                               Field("lowerLimit", lower), Field("upperLimit", upper), Field("format", format),
                               Field("physUnit", unit)});
            Annotations(f);
        } else if (kind == "AXIS_PTS") {
            f.push_back(Field("longIdentifier", String()));
            Token("0x200");
            Token("NO_INPUT_QUANTITY");
            Token("RL");
            const double maxDiff = NumToken();
            Token("NO_COMPU_METHOD");
            Token("4");
            const double lower = NumToken();
            const double upper = NumToken();
            const std::string format = Optional("FORMAT");
            f.insert(f.end(), {Field("address", 0x200LL), Field("inputQuantity", "NO_INPUT_QUANTITY"),
                               Field("deposit", "RL"), Field("maxDiff", maxDiff),
                               Field("conversion", "NO_COMPU_METHOD"), Field("maxAxisPoints", 4LL),
                               Field("lowerLimit", lower), Field("upperLimit", upper), Field("format", format)});
        } else if (kind == "COMPU_METHOD") {
            f.push_back(Field("longIdentifier", String()));
            Token("IDENTICAL");
            f.push_back(Field("convType", 1LL));
            f.push_back(Field("format", String()));
            f.push_back(Field("unit", String()));
        } else if (kind == "COMPU_TAB") {
            f.push_back(Field("longIdentifier", String()));
            for (const char* t : {"TAB_NOINTP", "2", "0", "1", "1", "2"}) Token(t);
            f.insert(f.end(), {Field("type", 2LL), Field("pairs", 2LL), Field("val1", 0.0), Field("val2", 1.0),
                               Field("val1", 1.0), Field("val2", 2.0), Field("defaultValue", Optional("DEFAULT_VALUE"))});
        } else if (kind == "COMPU_VTAB") {
            f.push_back(Field("longIdentifier", String()));
            for (const char* t : {"TAB_VERB", "2", "0"}) Token(t);
            const std::string first = String();
            Token("1");
            const std::string second = String();
            f.insert(f.end(), {Field("type", 3LL), Field("pairs", 2LL), Field("val1", 0.0), Field("val2", first),
                               Field("val1", 1.0), Field("val2", second), Field("defaultValue", Optional("DEFAULT_VALUE"))});
        } else if (kind == "COMPU_VTAB_RANGE") {
            f.push_back(Field("longIdentifier", String()));
            for (const char* t : {"1", "0", "1"}) Token(t);
            f.insert(f.end(), {Field("triples", 1LL), Field("val1", 0.0), Field("val2", 1.0), Field("val3", String())});
        } else if (kind == "GROUP") {
            f.push_back(Field("longIdentifier", String()));
            Token("ROOT");
            f.push_back(Field("root", 1LL));
            Annotations(f);
            Begin("REF_MEASUREMENT", nullptr, Pick(2));
            Token("m1");
            Token("m2");
            End("REF_MEASUREMENT");
            f.push_back(Field("refMeasurement", "m1"));
            f.push_back(Field("refMeasurement", "m2"));
        } else if (kind == "RECORD_LAYOUT") {
            for (const char* t : {"FNC_VALUES", "1", "UBYTE", "ROW_DIR", "DIRECT"}) Token(t);
            f.insert(f.end(), {Field("position", 1LL), Field("dataType", 1LL)});
        } else {  // IF_DATA
            IfDataBody(f);
            file_.objects[index].fields = std::move(f);
            file_.objects[index].lastLine = line_;
            return;
        }
        End(kind.c_str());
        file_.objects[index].fields = std::move(f);
        file_.objects[index].lastLine = line_;
    }

    std::mt19937 rng_;
    WrittenFile file_;
    int line_ = 1;
    bool notUtf8Written_ = false;  // the file holds a word that is not UTF-8
};

}  // namespace a2lwritten
