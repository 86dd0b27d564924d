#include "platform/IniLines.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

Lines Split(const std::string& text, ini::LineEnd ends) {
    Lines out;
    for (std::string_view line : ini::SplitLines(text, ends)) out.emplace_back(line);
    return out;
}

// The profile files end lines at LF, the configuration document and the version
// text at CR, the settings file at any of them: the same text, three readings.
TEST(IniLines, EachLineEndFormOnTheSameText) {
    struct Case {
        std::string text;
        Lines lf, cr, any;
    };
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"a\rb\nc", {"a\rb", "c"}, {"a", "b\nc"}, {"a", "b", "c"}},
        {"a\n\r\nb\r", {"a", "", "b"}, {"a\n", "b"}, {"a", "", "b"}},
        {"\n\nx", {"", "", "x"}, {"x"}, {"", "", "x"}},
        {"x\r\r\n", {"x\r"}, {"x", ""}, {"x", ""}},
        {"x\n\r", {"x"}, {"x\n"}, {"x", ""}},
        {"", {}, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Split(c.text, ini::LineEnd::Lf), c.lf) << c.text;
        EXPECT_EQ(Split(c.text, ini::LineEnd::Cr), c.cr) << c.text;
        EXPECT_EQ(Split(c.text, ini::LineEnd::Any), c.any) << c.text;
    }
}

struct Read {
    ini::LineKind kind;
    std::string name, value;
    friend bool operator==(const Read&, const Read&) = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r) {
    return os << static_cast<int>(r.kind) << " <" << r.name << "> <" << r.value << ">";
}

Read ReadOne(std::string_view line, ini::Dialect dialect, bool afterHead) {
    const auto l = ini::ReadLine(line, dialect, afterHead);
    return {l.kind, std::string(l.name), std::string(l.value)};
}

// One line, read by the private-profile rules and by the configuration
// document's, after a head and before the first one.
TEST(IniLines, EachDialectOnTheSameLine) {
    using K = ini::LineKind;
    struct Case {
        std::string line;
        Read profile, document, documentBeforeHead;
    };
    const Read other{K::Other, "", ""};
    const Case cases[] = {
        // An indented head is a head inside a section too: read as a key it
        // would pour its section's keys into the section before.
        {"  [s]  ", {K::Head, "s", ""}, {K::Head, "s", ""}, {K::Head, "s", ""}},
        {"\t[s]", {K::Head, "s", ""}, {K::Head, "s", ""}, {K::Head, "s", ""}},
        {"[ s ]", {K::Head, "s", ""}, {K::Head, " s ", ""}, {K::Head, " s ", ""}},
        {"[s] x", {K::Head, "s", ""}, {K::Key, "[s] x", ""}, other},
        // What follows a head's ']' unseen leaves it a head.
        {"[s] ", {K::Head, "s", ""}, {K::Head, "s", ""}, {K::Head, "s", ""}},
        {std::string("[s]\0", 4), {K::Head, "s", ""}, {K::Head, "s", ""}, {K::Head, "s", ""}},
        {"[s]\t\x01\x7f ", {K::Head, "s", ""}, {K::Head, "s", ""}, {K::Head, "s", ""}},
        {std::string("[s]\0x", 5), {K::Head, "s", ""}, {K::Key, std::string("[s]\0x", 5), ""}, other},
        {"[s", other, {K::Key, "[s", ""}, other},
        {"\tk\t=\tv\t", {K::Key, "k", "v"}, {K::Key, "\tk\t", "\tv\t"}, other},
        {"k = a=b ", {K::Key, "k", "a=b"}, {K::Key, "k", " a"}, other},
        {";k=v", other, {K::Key, ";k", "v"}, other},
        {"k", other, {K::Key, "k", ""}, other},
        {"=v", {K::Key, "", "v"}, {K::Key, "", "v"}, other},
        {"   ", other, {K::Key, "   ", ""}, other},
        {"", other, other, other},
        {"k=\n\nv", {K::Key, "k", "v"}, {K::Key, "k", "v"}, other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadOne(c.line, ini::Dialect::Profile, true), c.profile) << c.line;
        EXPECT_EQ(ReadOne(c.line, ini::Dialect::Document, true), c.document) << c.line;
        EXPECT_EQ(ReadOne(c.line, ini::Dialect::Document, false), c.documentBeforeHead) << c.line;
    }
    // Before the first head the profile rules read heads only, too.
    EXPECT_EQ(ReadOne("k=v", ini::Dialect::Profile, false), other);
    EXPECT_EQ(ReadOne(" [s]", ini::Dialect::Profile, false), (Read{K::Head, "s", ""}));
}

}  // namespace
