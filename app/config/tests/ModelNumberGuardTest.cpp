// What a model does differently is a column of the model table
// (app/config/DeviceModelInfo.*): no other source compares a device-type
// index with a number. This test reads the sources and names every line that
// does, so that the rule stays true.
#include <gtest/gtest.h>

#include "testkit/TestUtil.h"

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Blanks out comments, string and character literals, keeping the line breaks.
std::string WithoutCommentsAndLiterals(const std::string& text) {
    std::string out = text;
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (size_t i = 0; i < out.size(); ++i) {
        const char c = out[i];
        const char next = i + 1 < out.size() ? out[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = Line, out[i] = ' ';
            else if (c == '/' && next == '*') state = Block, out[i] = ' ';
            else if (c == '"') state = Str;
            else if (c == '\'' && !(i > 0 && std::isalnum(static_cast<unsigned char>(out[i - 1])))) state = Chr;
            break;
        case Line:
            if (c == '\n') state = Code;
            else out[i] = ' ';
            break;
        case Block:
            if (c == '*' && next == '/') out[i] = out[i + 1] = ' ', ++i, state = Code;
            else if (c != '\n') out[i] = ' ';
            break;
        case Str:
        case Chr:
            if (c == '\\' && next != '\n') out[i] = out[i + 1] = ' ', ++i;
            else if (c == (state == Str ? '"' : '\'')) state = Code;
            else if (c != '\n') out[i] = ' ';
            break;
        }
    }
    return out;
}

struct Token {
    std::string text;
    int line;  // 1-based
};

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Names, numbers and punctuation (two-character operators kept whole).
std::vector<Token> Tokens(const std::string& code) {
    static const char* const kPairs[] = {"==", "!=", "<=", ">=", "<<", ">>", "->", "::", "&&", "||"};
    std::vector<Token> out;
    int line = 1;
    for (size_t i = 0; i < code.size();) {
        const char c = code[i];
        if (c == '\n') ++line;
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        size_t end = i + 1;
        if (IsWordChar(c)) {
            // A number takes its suffix, hex digits and a fraction with it.
            while (end < code.size() && (IsWordChar(code[end]) || (std::isdigit(static_cast<unsigned char>(c)) && code[end] == '.')))
                ++end;
        } else {
            for (const char* pair : kPairs)
                if (code.compare(i, 2, pair) == 0) end = i + 2;
        }
        out.push_back({code.substr(i, end - i), line});
        i = end;
    }
    return out;
}

// 0..24 written as a plain decimal number.
bool IsModelNumber(const std::string& t, bool zeroToo) {
    if (t.empty() || t.size() > 2 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (t.size() == 2 && t[0] == '0') return false;
    const int n = std::stoi(t);
    return n <= 24 && (zeroToo || n > 0);
}

bool SaysModel(const std::string& name) {
    return name.find("Model") != std::string::npos || name.find("model") != std::string::npos;
}

// An operand that holds a device-type index: a name that says "model", the
// registry's current index or a page's type accessor, and in the sources that
// deal with models the bare names "type" and "typeIndex" that hold one there.
class Operands {
public:
    Operands(const std::vector<Token>& t, bool typeNames) : m_t(t), m_typeNames(typeNames) {}

    // The operand that ends at token j (the left side of an operator).
    bool EndsAt(int j) const {
        if (j >= 2 && At(j) == ")" && At(j - 1) == "(") return Accessor(j - 2);
        return Name(j);
    }
    // The operand that starts at token k (the right side).
    bool StartsAt(int k) const {
        int last = k;
        while (At(last + 1) == "." || At(last + 1) == "->") last += 2;  // d.Model
        if (At(last + 1) == "(" && At(last + 2) == ")") return Accessor(last);
        return At(last + 1) != "(" && Name(last);
    }
    const std::string& At(int i) const {
        static const std::string none;
        return i >= 0 && i < static_cast<int>(m_t.size()) ? m_t[static_cast<size_t>(i)].text : none;
    }

private:
    bool Member(int j) const { return At(j - 1) == "." || At(j - 1) == "->"; }
    bool Accessor(int j) const {
        const std::string& n = At(j);
        return SaysModel(n) || n == "GetCurrent" || n == "Type" || n == "ConfigType" || n == "CurrentType";
    }
    bool Name(int j) const {
        const std::string& n = At(j);
        if (n.empty() || !IsWordChar(n[0]) || std::isdigit(static_cast<unsigned char>(n[0]))) return false;
        if (SaysModel(n)) return true;
        return m_typeNames && !Member(j) && (n == "type" || n == "m_type" || n == "typeIndex" || n == "m_typeIndex");
    }

    const std::vector<Token>& m_t;
    bool m_typeNames;
};

// Numbers 0..24 a source gives a name: constexpr int kSomeModel = 12;
std::set<std::string> NamedSmallNumbers(const std::string& source) {
    const std::vector<Token> t = Tokens(WithoutCommentsAndLiterals(source));
    const Operands op(t, false);
    std::set<std::string> named;
    for (int i = 0; i + 5 < static_cast<int>(t.size()); ++i)
        if (op.At(i) == "constexpr" && op.At(i + 1) == "int" && op.At(i + 3) == "=" &&
            IsModelNumber(op.At(i + 4), true) && op.At(i + 5) == ";")
            named.insert(op.At(i + 2));
    return named;
}

// 1-based numbers of the lines that compare a model with a number: with == and
// the like, as a case of a switch over a model, in a list handed over with a
// model or named "...Models", or through a named number (one whose name says
// "model", or any compared with a model). typeNames: the source is one where
// "type" names a model.
std::vector<int> ModelNumberLines(const std::string& source, bool typeNames,
                                  const std::set<std::string>& namedElsewhere = {}) {
    const std::vector<Token> t = Tokens(WithoutCommentsAndLiterals(source));
    const Operands op(t, typeNames);
    const int count = static_cast<int>(t.size());
    std::set<std::string> named = NamedSmallNumbers(source);
    named.insert(namedElsewhere.begin(), namedElsewhere.end());
    auto namedNumber = [&](int i, bool operandOtherSide) {
        return named.count(op.At(i)) && (SaysModel(op.At(i)) || operandOtherSide);
    };

    std::set<int> found;
    std::vector<int> switchDepths;  // brace depths of the open switches over a model
    int depth = 0;
    int switchAt = -1;              // the token after which a switch over a model opens its block
    for (int i = 0; i < count; ++i) {
        const std::string& tok = op.At(i);
        const int line = t[static_cast<size_t>(i)].line;
        const bool equality = tok == "==" || tok == "!=";
        const bool order = tok == "<" || tok == ">" || tok == "<=" || tok == ">=";
        if (equality || order) {
            const bool numberRight = IsModelNumber(op.At(i + 1), equality);
            const bool numberLeft = IsModelNumber(op.At(i - 1), equality) && op.At(i - 2) != "-" && op.At(i - 2) != ".";
            if ((numberRight && op.EndsAt(i - 1)) || (numberLeft && op.StartsAt(i + 1))) found.insert(line);
            if (equality && (namedNumber(i - 1, op.StartsAt(i + 1)) || namedNumber(i + 1, op.EndsAt(i - 1))))
                found.insert(line);
        }
        // In(model, {15, 17})
        if (tok == "," && op.At(i + 1) == "{" && IsModelNumber(op.At(i + 2), true) && op.EndsAt(i - 1)) found.insert(line);
        // kCloudModels[] = {3, 4, ...}
        if (tok.find("Models") != std::string::npos && op.At(i + 1) == "[" && op.At(i + 2) == "]" &&
            op.At(i + 3) == "=" && op.At(i + 4) == "{" && IsModelNumber(op.At(i + 5), true))
            found.insert(line);
        if (tok == "switch" && op.At(i + 1) == "(") {
            int close = i + 2;
            while (close < count && op.At(close) != ")") ++close;
            if (close < count && op.At(close - 1) != "(" && (op.EndsAt(close - 1) && op.StartsAt(i + 2))) switchAt = close;
        }
        if (tok == "case" && !switchDepths.empty() && switchDepths.back() == depth && IsModelNumber(op.At(i + 1), true))
            found.insert(line);
        if (tok == "{") {
            ++depth;
            if (switchAt >= 0 && i == switchAt + 1) switchDepths.push_back(depth);
            switchAt = -1;
        } else if (tok == "}") {
            if (!switchDepths.empty() && switchDepths.back() == depth) switchDepths.pop_back();
            --depth;
        }
    }
    return {found.begin(), found.end()};
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ModelNumberGuardTest, FindsTheWaysAModelIsComparedWithANumber) {
    const std::string source = R"(constexpr int kKeyOnlyModel = 12;
bool A(int model) { return model == 12; }
bool B(int type) { return type >= 22 && type <= 24; }
int C() { return CDeviceCfgMgr::GetInstance()->GetCurrent() == 23 ? 1 : 0; }
bool D(int m) { return In(model, {15, 17}); }
int E(int model) {
    switch (model) {
    case 15: return 4;
    default: return 0;
    }
}
bool F() { return CurrentType() != kKeyOnlyModel; }
constexpr int kCloudModels[] = {3, 4};
bool G(const Dev& d) { return 8 == d.Model; }
bool H(int model) { return model != 0; }
bool I(int type) { return type == kUartModel; }
bool J(int chosenModel) { return chosenModel == kChoiceNetworkDevice; }
)";
    EXPECT_EQ(ModelNumberLines(source, true, {"kUartModel", "kChoiceNetworkDevice"}),
              (std::vector<int>{2, 3, 4, 5, 8, 12, 13, 14, 15, 16, 17}));
}

TEST(ModelNumberGuardTest, LeavesOtherNumbersAlone) {
    const std::string source = R"(// model == 12 in a comment, and "type == 23" in a text
bool A(int model) { return model >= 0 && model < kDeviceModelCount; }
bool B(const Row& row) { return row.Type == 1 || row->Type == 0; }
int C(int model) { return GetModelTraits(model).FileSizeMinMB; }
int D(int kind) {
    switch (kind) {
    case 1: return 2;
    }
    switch (GetModelFamily(model)) {
    case 4: return 3;
    }
    return model == 77 ? 1 : 0;
}
bool E(double type) { return type == 1.5; }
bool F(int model) { return model == -1 || model > -1 || 0 <= model || model < 0x10; }
std::array<int, 24> G(int model) { return {}; }
bool H(int kind) { return kind == kTypeCan; }
)";
    EXPECT_EQ(ModelNumberLines(source, true, {"kTypeCan"}), std::vector<int>{});
    // Where "type" is some other kind of type.
    EXPECT_EQ(ModelNumberLines("bool F(int type) { return type == 2 || type == 3; }\n", false), std::vector<int>{});
}

TEST(ModelNumberGuardTest, NoSourceComparesAModelWithANumber) {
    const fs::path root = testkit::SourceDir();
    const char* const folders[] = {"app",      "usbvci",  "skyconf",   "recfiles", "foundation", "platform",
                                   "dbc",      "bindery", "trackview", "bittimer", "testkit"};
    // Where "type" means a model: the program's configuration, devices and pages; not
    // the conversion's output types, the A2L data types or the signal types.
    auto typeMeansModel = [](const std::string& relative) {
        if (relative.rfind("app/", 0) != 0) return false;
        for (const char* other : {"app/convert/", "app/a2l/", "app/signals/"})
            if (relative.rfind(other, 0) == 0) return false;
        return true;
    };
    struct Source {
        std::string relative;
        std::string text;
    };
    std::vector<Source> sources;
    for (const char* folder : folders) {
        ASSERT_TRUE(fs::is_directory(root / folder)) << (root / folder);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            const std::string ext = path.extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string relative = fs::relative(path, root).generic_string();
            // Tests pick their models by number; the table is where the numbers live.
            if (relative.find("/tests/") != std::string::npos) continue;
            if (relative == "app/config/DeviceModelInfo.h" || relative == "app/config/DeviceModelInfo.cpp") continue;
            sources.push_back({relative, ReadAll(path)});
        }
    }
    EXPECT_GT(sources.size(), 500u);  // the tree was found

    std::set<std::string> named;  // numbers named in one file and compared in another
    for (const Source& s : sources) {
        const std::set<std::string> here = NamedSmallNumbers(s.text);
        named.insert(here.begin(), here.end());
    }
    for (const Source& s : sources) {
        std::vector<std::string> lines;
        std::istringstream in(s.text);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        for (int n : ModelNumberLines(s.text, typeMeansModel(s.relative), named))
            ADD_FAILURE() << s.relative << ":" << n << ": compares a model with a number; ask the model table instead:\n"
                          << lines[static_cast<size_t>(n - 1)];
    }
}

}  // namespace
