// A bounded, seeded fuzz run over the binding-rule parsers and the expression
// evaluator. Every input is a mutation of a seed text; the program checks that
// nothing crashes or leaks (run under AddressSanitizer and UBSan), that the
// evaluator's results are well formed, and that safe rules survive their text
// form. Same seed, same inputs: a failure names the iteration to replay.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bindery/base/Log.h"
#include "bindery/vm/Binding.h"
#include "bindery/vm/Eval.h"
#include "bindery/vm/ViewModel.h"

namespace {

constexpr uint64_t kSeed = 0x5EEDB1D3u;
constexpr int kIterations = 40000;

// The single word s is the whole state. Pass the generator by reference, as Mutate does: a copy
// would produce the same numbers again.
struct Rng {
    uint64_t s;
    uint64_t Next() {  // splitmix64
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing a number, which avoids a division
    // by zero.
    size_t Below(size_t n) { return n ? static_cast<size_t>(Next() % n) : 0; }
};

// Rules and expressions are mixed on purpose, because each input goes to both the rule parsers and
// the evaluator. No entry may be empty or contain a NUL.
const char* const kSeeds[] = {
    "{bauddesired_, Trigger = Changed}",
    "{$devisfd_}",
    "{SetLanguage, Args=zh_CN}",
    "{Path=brp,   Title=BRP,   Mode=OneWay, Width=0.1, TitleWidget=Edit, TitleFilter=brp_filter }",
    "{Binding Path=x, Converter=c, Validator=v, Mode=Once}",
    "{Command Name=Go, Args=a b, CloseWindow=True, UpdateModel=True, Triggers=a||b|}",
    "{x, Title=\"a, \\\"b\\\" {c}=d\"}",
    "{a}\r\n{Path=b}\n\n{c}",
    "2 * 3 + 4 > 1 && !0 || ~5 | 2 & 7",
    "\"a\" + string(2.5) - \"b\" * 3 == \"x\"",
    "sqrt(number(\"16\")) + round(2.5) + int(-2.5) + strlen(toupper(\"ab\"))",
    "((((((( $PI )))))))",
    "path(\"a/b\\\\c\") != tolower(\"A\")",
    "$INFINITY * 0 + $NAN - 1e308 * 1e308 | 1",
    "$num * 3 + $text + $missing",
    "cos(sin(tan(acos(asin(atan(exp(log(log10(ceil(floor(1)))))))))))",
    "1.5e-3 .5 1e+9",
};

const char kAlphabet[] = "{}=,\" \\$()+-*!~&|<>.:0123456789eEaxPNI_/\t\r\n#%'";

// Applies one to eight edits to its own copy of the seed. No edit inserts a NUL, so c_str() later
// hands the whole text to the evaluator.
std::string Mutate(Rng& rng, std::string s) {
    int edits = 1 + static_cast<int>(rng.Below(8));
    for (int e = 0; e < edits; ++e) {
        // May equal the length, which makes an insertion an append. Cases that read or change an
        // existing character draw their own index and need a text that is not empty.
        size_t pos = rng.Below(s.size() + 1);
        switch (rng.Below(6)) {
        case 0:
            // The size less one keeps the terminator of the alphabet out of the draw.
            s.insert(pos, 1, kAlphabet[rng.Below(sizeof(kAlphabet) - 1)]);
            break;
        case 1:
            if (!s.empty()) s.erase(rng.Below(s.size()), 1 + rng.Below(4));
            break;
        case 2:
            // Yields 1 to 255, so bytes outside ASCII occur but NUL does not.
            if (!s.empty()) s[rng.Below(s.size())] = static_cast<char>(1 + rng.Below(255));
            break;
        case 3: {
            if (s.empty()) break;
            size_t from = rng.Below(s.size());
            // substr makes a copy and stops at the end of the text, so inserting a string into
            // itself is well defined.
            s.insert(pos, s.substr(from, 1 + rng.Below(16)));
            break;
        }
        case 4: {
            std::string other = kSeeds[rng.Below(sizeof(kSeeds) / sizeof(kSeeds[0]))];
            s.insert(pos, other.substr(rng.Below(other.size()), 1 + rng.Below(24)));
            break;
        }
        default:
            // A run of up to 70 opening brackets pushes the evaluator into deep nesting; the run
            // of letters makes long names.
            s.insert(pos, std::string(1 + rng.Below(70), static_cast<char>(rng.Below(2) ? '(' : 'a')));
            break;
        }
        // Cut after each edit, so repeated insertions cannot build up: an edit starts from at most
        // 600 characters.
        if (s.size() > 600) s.resize(600);
    }
    return s;
}

// Tells whether a value can be written into a rule as it is and read back the same. "a b" can;
// "a,b" would be split and " a" could lose its space. The empty test comes first because front()
// and back() are undefined on an empty string.
bool Safe(const std::string& s) {
    if (s.find_first_of(",{}=\"") != std::string::npos) return false;
    return s.empty() || (s.front() != ' ' && s.back() != ' ');
}

int failures = 0;
void Fail(int iteration, const char* what, const std::string& input) {
    ++failures;
    fprintf(stderr, "iteration %d: %s\ninput: %s\n", iteration, what, input.c_str());
}

void CheckRules(int it, const std::string& text) {
    // Null means the text was refused, which is a normal outcome for a mutated input and not a
    // failure.
    if (vm::DataBinding* b = vm::DataBindingParser::FromString(text)) {
        std::string form = vm::DataBindingParser::ToString(b);
        if (!b->path.empty() && Safe(b->path) && Safe(b->converter) && Safe(b->validator)) {
            vm::DataBinding* back = vm::DataBindingParser::FromString(form);
            // Tests back for null first, so a form that fails to parse is reported instead of
            // dereferenced.
            if (!back || back->path != b->path || back->mode != b->mode || back->trigger != b->trigger ||
                back->converter != b->converter || back->validator != b->validator)
                Fail(it, "data rule text form does not parse back", text + "  ->  " + form);
            if (back) back->Unref();
        }
        b->Unref();
    }
    std::vector<vm::DataBinding*> rules;
    // The list parser sees the same text; nothing is compared, the point is that it neither
    // crashes nor leaks.
    vm::DataBindingParser::FromString(text, rules);
    for (vm::DataBinding* r : rules) r->Unref();

    vm::CommandBinding* c = vm::CommandBindingParser::FromString(text);
    // An empty trigger may stand between others but not at the end, so a list such as "a", "" is
    // left out of the comparison. A trigger containing the separator | is left out as well, since
    // it would come back as two.
    bool safe = Safe(c->name) && Safe(c->args) && (c->triggers.empty() || !c->triggers.back().empty());
    for (const auto& t : c->triggers) safe = safe && Safe(t) && t.find('|') == std::string::npos;
    if (safe) {
        std::string form = vm::CommandBindingParser::ToString(c);
        vm::CommandBinding* back = vm::CommandBindingParser::FromString(form);
        if (back->name != c->name || back->args != c->args || back->triggers != c->triggers ||
            back->close_window != c->close_window || back->update_model != c->update_model)
            Fail(it, "command rule text form does not parse back", text + "  ->  " + form);
        back->Unref();
    }
    c->Unref();
}

// Gives the seeds' $num and $text something to resolve to, while $missing stays undefined to reach
// the error path.
struct Props : vm::ViewModel {
    int num = 7;
    std::string text = "abc";
    Props() {
        InstallField("num", &num);
        InstallField("text", &text);
    }
};

void CheckExpression(int it, const std::string& text, Props* vm) {
    static const EvalHooks vmHooks = {vm::vm_get_func, vm::vm_get_variable};
    // Runs the same text with the default hooks, with those that look up view model properties,
    // and with none at all.
    const EvalHooks* hooks[] = {eval_default_hooks(), &vmHooks, nullptr};
    for (const EvalHooks* h : hooks) {
        _ExprValue r;
        expr_value_init(&r);
        // A known value in the result shows whether a failed evaluation wrote to it; 8 is the
        // length of the word.
        expr_value_set_string(&r, "sentinel", 8);
        int st = eval_execute(text.c_str(), h, vm, &r);
        if (st < 0 || st > 12) Fail(it, "status out of range", text);
        if (st != 0) {
            // A status other than 0 promises that the caller's result is still the old one, type
            // and text included.
            if (r.type != 1 || strcmp(r.str.text, "sentinel") != 0) Fail(it, "result touched on failure", text);
        } else if (r.type == 1) {
            // The length must match the terminated text and fit the capacity; a NUL inside the
            // string would also fail here.
            if (!r.str.text || strlen(r.str.text) != static_cast<size_t>(r.str.length) || r.str.length > r.str.capacity)
                Fail(it, "malformed string result", text);
        } else if (r.type != 0) {
            Fail(it, "unknown result type", text);
        }
        // Needed on both paths, because after a failure the result still owns the sentinel text.
        expr_value_clear(&r);
    }
    base::Value out;
    vm->EvalProp(text, out);
}

}  // namespace

int main() {
    base::LogInit(nullptr, 99);  // the parsers' check lines are expected here
    Props* vm = new Props();
    // One generator serves the whole run, so an input depends on all the draws before it. To
    // replay a reported iteration, start again from the seed and count up to it.
    Rng rng{kSeed};
    for (int it = 0; it < kIterations; ++it) {
        std::string input = Mutate(rng, kSeeds[rng.Below(sizeof(kSeeds) / sizeof(kSeeds[0]))]);
        CheckRules(it, input);
        CheckExpression(it, input, vm);
    }
    vm->Unref();
    // Failures are counted and the run goes on to the end; the exit code 1 is what a calling
    // script sees.
    if (failures) {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("%d inputs, no failures\n", kIterations);
    return 0;
}
