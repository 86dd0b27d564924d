// The messages this library tells, said again in the language selected now.
// A message is its key's format filled with arguments; told in one language,
// it is matched against every format of both, its arguments taken back, and
// the format of the selected language filled with them. An argument that is
// itself one of the library's texts (what happened to a block, why frames
// were dropped, why a write failed) is said again the same way.
#include "recfiles/framexport/XportLog.h"

#include "platform/NumText.h"
#include "recfiles/recstore/DamageKinds.h"

#include <cerrno>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace framexport {

namespace {

// Every key of the library's texts: the messages (0x2000 on) and what a run
// that ended early says (0x2100 on). A text with a conversion is a message
// told to the listener; one without (but "Reading: " and "Writing: ", which a
// path follows) stands whole as an argument of others. Taken from the texts
// themselves, so that a key added later is said again too.
constexpr std::pair<int, int> kKeyRanges[] = {{0x2000, 0x2100}, {0x2100, 0x2200}};

constexpr int kNamedErrors[] = {ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO, ENOENT, ENOTDIR};

// One placeholder of a format ("%2$ls"): where it stands and which argument it takes.
struct Placeholder {
    std::size_t from = 0, to = 0;  // the characters "%..." in the format
    int argument = 0;              // from 0
    bool text = false;             // a string; else a number
};

std::vector<Placeholder> PlaceholdersOf(const std::wstring& format) {
    std::vector<Placeholder> placeholders;
    int next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != L'%') continue;
        Placeholder placeholder;
        placeholder.from = i++;
        int number = 0;
        std::size_t j = i;
        while (j < format.size() && format[j] >= L'0' && format[j] <= L'9') number = number * 10 + (format[j++] - L'0');
        if (j < format.size() && format[j] == L'$' && number > 0) {
            placeholder.argument = number - 1;
            i = j + 1;
        } else {
            placeholder.argument = next;
        }
        ++next;
        while (i < format.size() && (format[i] == L'l' || format[i] == L'h')) ++i;
        placeholder.text = i < format.size() && format[i] == L's';
        placeholder.to = i + 1;
        placeholders.push_back(placeholder);
    }
    return placeholders;
}

std::wstring RegexEscaped(const std::wstring& literal) {
    static const std::wstring kSpecial = L"\\^$.|?*+()[]{}";
    std::wstring out;
    for (const wchar_t c : literal) {
        if (kSpecial.find(c) != std::wstring::npos) out += L'\\';
        out += c;
    }
    return out;
}

// A format of one language as a pattern, its conversions in order.
struct MessagePattern {
    int key = 0;
    std::wregex regex;
    std::vector<Placeholder> placeholders;
};

MessagePattern MessagePatternOf(int key, const std::wstring& format) {
    MessagePattern p;
    p.key = key;
    p.placeholders = PlaceholdersOf(format);
    std::wstring regex;
    std::size_t at = 0;
    for (const Placeholder& placeholder : p.placeholders) {
        regex += RegexEscaped(format.substr(at, placeholder.from - at)) + (placeholder.text ? L"(.*)" : L"(-?[0-9]+)");
        at = placeholder.to;
    }
    regex += RegexEscaped(format.substr(at));
    p.regex = std::wregex(regex);
    return p;
}

// The formats of a key, "Reading: " and "Writing: " being followed by a path.
std::wstring MessageFormatOf(int key, bool chinese) {
    std::wstring format = XportSettings::TextOf(key, chinese);
    if (key == kMsgReading || key == kMsgWriting) format += L"%ls";
    return format;
}

struct MessagePatterns {
    std::vector<MessagePattern> told;  // both languages of every told key
    // The texts an argument may be, in both languages: the key (or the
    // errno, negated less one) each stands for.
    std::vector<std::pair<std::wstring, int>> arguments;
    // A block written twice is named with what proved it a copy: each
    // such text in both languages, and the flag of its proof.
    std::vector<std::pair<std::wstring, std::uint32_t>> copies;
    std::wregex systemError;
};

const MessagePatterns& TheMessagePatterns() {
    static const MessagePatterns patterns = [] {
        MessagePatterns p;
        for (const bool chinese : {true, false}) {
            for (const auto& [first, end] : kKeyRanges) {
                for (int key = first; key < end; ++key) {
                    const std::wstring text = XportSettings::TextOf(key, chinese);
                    if (text == XportSettings::TextOf(-1, chinese)) continue;  // no such key
                    if (key == kMsgReading || key == kMsgWriting || text.find(L'%') != std::wstring::npos)
                        p.told.push_back(MessagePatternOf(key, MessageFormatOf(key, chinese)));
                    else
                        p.arguments.emplace_back(text, key);
                }
            }
            for (const int error : kNamedErrors)
                p.arguments.emplace_back(XportSettings::ErrorTextOf(error, chinese), -1 - error);
            for (const recstore::CopyProofRow& proof : recstore::kCopyProofs) {
                DTU_DamagedBlock copy{};
                copy.kind = DTU_DAMAGE_DUPLICATE;
                copy.flags = proof.flag;
                p.copies.emplace_back(recstore::DamageText(copy, chinese), proof.flag);
            }
        }
        // Errors without a text of their own name their number.
        p.systemError = std::wregex(L"(?:系统错误|system error) (-?[0-9]+)");
        return p;
    }();
    return patterns;
}

std::wstring RetextArgument(const std::wstring& argument, const XportSettings& settings) {
    const MessagePatterns& patterns = TheMessagePatterns();
    for (const auto& [text, stands] : patterns.arguments)
        if (text == argument) return stands >= 0 ? settings.GetString(stands) : settings.ErrorText(-1 - stands);
    for (const auto& [text, flag] : patterns.copies) {
        if (text != argument) continue;
        DTU_DamagedBlock copy{};
        copy.kind = DTU_DAMAGE_DUPLICATE;
        copy.flags = flag;
        return recstore::DamageText(copy, settings.Selection() == 0);
    }
    std::wsmatch match;
    if (std::regex_match(argument, match, patterns.systemError)) return settings.ErrorText(std::stoi(match[1].str()));
    // (A least count of frames lost is a text with its number.)
    for (const MessagePattern& pattern : patterns.told)
        if (pattern.key == kMsgFramesAtLeast && std::regex_match(argument, match, pattern.regex))
            return plat::WFormat(settings.GetString(kMsgFramesAtLeast).c_str(), static_cast<unsigned>(std::stoul(match[1].str())));
    return argument;
}

}  // namespace

std::wstring RetextMessage(const std::wstring& text) {
    const XportSettings& settings = XportSettings::Instance();
    for (const MessagePattern& pattern : TheMessagePatterns().told) {
        std::wsmatch match;
        if (!std::regex_match(text, match, pattern.regex)) continue;
        // The arguments by their number, those that are texts of their own said again.
        std::map<int, std::wstring> values;
        for (std::size_t i = 0; i < pattern.placeholders.size(); ++i) {
            const Placeholder& placeholder = pattern.placeholders[i];
            const std::wstring value = match[static_cast<int>(i) + 1].str();
            values[placeholder.argument] = placeholder.text ? RetextArgument(value, settings) : value;
        }
        const std::wstring format = MessageFormatOf(pattern.key, settings.Selection() == 0);
        std::wstring out;
        std::size_t at = 0;
        for (const Placeholder& placeholder : PlaceholdersOf(format)) {
            out += format.substr(at, placeholder.from - at) + values[placeholder.argument];
            at = placeholder.to;
        }
        return out + format.substr(at);
    }
    // A message of one text (the MAT export's want of a DBC file).
    return RetextArgument(text, settings);
}

}  // namespace framexport
