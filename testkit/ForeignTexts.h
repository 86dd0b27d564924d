#pragma once
// Texts as the files of other tools, editors and countries hold them: in the
// program's legacy code page, in UTF-8, in Latin-1, and bytes the legacy code
// page does not decode (a byte no character starts with, the first byte of a
// character cut off). None holds '=', a quote, a line end or blanks at its ends.
#include "platform/TextForm.h"
#include "platform/TextPages.h"

#include <iconv.h>

#include <string>
#include <vector>

namespace testkit {

struct ForeignText {
    const char* kind;
    std::string bytes;
};

inline const std::vector<ForeignText>& ForeignTexts() {
    static const std::vector<ForeignText> texts = {
        {"the legacy code page", "\xB2\xE2\xCA\xD4\xD6\xD0\xCE\xC4"},  // 测试中文
        {"the legacy code page", "\xC9\xE8\xB1\xB8-01"},                 // 设备-01
        {"UTF-8", "\xE4\xB8\xAD\xE6\x96\x87"},                         // 中文
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e"},                             // Grüße
        {"Latin-1", "Caf\xE9"},
        {"Latin-1", "M\xFC" "ller"},
        {"bytes the code page does not decode", "ab\xFF\xFF" "cd"},
        {"bytes the code page does not decode", "x\xD6"},
    };
    return texts;
}

// Folder and file names as an archive made on Windows unpacks them, or as
// earlier versions wrote them in the legacy page: bytes that are not UTF-8,
// and the text each is shown as (a name of no page by its bytes as "%XX").
struct ForeignName {
    const char* kind;
    std::string bytes;
    std::string shown;  // UTF-8
};

inline const std::vector<ForeignName>& ForeignNames() {
    static const std::vector<ForeignName> names = {
        {"GBK", "\xCA\xFD\xBE\xDD", "\xE6\x95\xB0\xE6\x8D\xAE"},          // 数据
        {"Latin-1", "Messdaten_M\xE4rz", "Messdaten_M\xC3\xA4rz"},    // Messdaten_März
        {"no page", "\x81\xFF", "%81%FF"},
    };
    return names;
}

// Whether a file whose one text is the legacy-page bytes `written` was read as the UTF-8 those bytes
// are too: such a file gives no proof of its page (掳 is the bytes of °), and a file of another tool
// is UTF-8 where its bytes are, unless a text proves another page (plat::Prior::Utf8WhenValid).
inline bool ReadAsTheUtf8ItIsToo(const std::string& written, const std::string& got) {
    return plat::IsUtf8(written) && got == written;
}

// Bytes as C escapes, for failure messages.
inline std::string EscapedBytes(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F) out += static_cast<char>(c);
        else out += std::string("\\x") + "0123456789abcdef"[c >> 4] + "0123456789abcdef"[c & 15];
    }
    return out;
}

// The characters of the GB2312 rows whose lead bytes run from `firstLead` to
// `lastLead`, in code order, as their GB2312 forms read through iconv.
inline std::vector<std::wstring> Gb2312Rows(unsigned firstLead, unsigned lastLead) {
    std::vector<std::wstring> out;
    iconv_t cd = iconv_open("WCHAR_T", "GB2312");
    for (unsigned lead = firstLead; lead <= lastLead; ++lead) {
        for (unsigned trail = 0xA1; trail <= 0xFE; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            wchar_t wide[2] = {};
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(wide);
            size_t inLeft = 2, outLeft = sizeof wide;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && inLeft == 0)
                out.emplace_back(1, wide[0]);
        }
    }
    iconv_close(cd);
    return out;
}

// The common characters of GB2312 (level 1, rows 16 to 55: 3,755).
inline const std::vector<std::wstring>& CommonChineseCharacters() {
    static const std::vector<std::wstring> chars = Gb2312Rows(0xB0, 0xD7);
    return chars;
}

// The rarer characters of GB2312 (level 2, rows 56 to 87: 3,008).
inline const std::vector<std::wstring>& LessCommonChineseCharacters() {
    static const std::vector<std::wstring> chars = Gb2312Rows(0xD8, 0xF7);
    return chars;
}

// Words in traditional characters, as GBK holds them outside GB2312: many take an ASCII byte as
// their second (誠 a backslash, 華 an 'A').
inline const std::vector<std::wstring>& TraditionalChineseWords() {
    static const std::vector<std::wstring> words = {
        L"車速", L"溫度", L"電壓", L"發動機轉速", L"誠信", L"華氏溫度", L"門鎖", L"開關", L"狀態", L"電池組", L"傳感器", L"檔位",
    };
    return words;
}

// Characters as names and folders put them beside Latin letters and digits: every character of
// GB2312, common and rarer, alone, after a letter, before a digit and between two letters.
inline const std::vector<std::wstring>& ChineseBesideLatin() {
    static const std::vector<std::wstring> texts = [] {
        std::vector<std::wstring> out;
        for (const auto* chars : {&CommonChineseCharacters(), &LessCommonChineseCharacters()}) {
            for (const std::wstring& c : *chars) {
                if (chars != &CommonChineseCharacters()) out.push_back(c);
                out.push_back(L"A" + c);
                out.push_back(c + L"1");
                out.push_back(L"x" + c + L"y");
            }
        }
        return out;
    }();
    return texts;
}

// Units and descriptions as UTF-8 DBC and A2L files of other tools hold them: a sign alone, a sign
// glued to a Chinese word, and a replacement character an earlier tool left before a letter.
inline const std::vector<std::wstring>& Utf8UnitTexts() {
    static const std::vector<std::wstring> texts = {
        L"°",   L"Ω",   L"˚/s", L"水温°C", L"°C", L"µs", L"m²", L"kΩ", L"±5", L"‰", L"€", L"˚",
        L"°/s", L"µA", L"温度℃", L"油压kPa", L"\uFFFDber", L"Fahrzeug \uFFFDber Grenze",
    };
    return texts;
}

// Names of two common characters: each with the next in code order, and each
// with the one half the list away.
inline const std::vector<std::wstring>& CommonChineseNames() {
    static const std::vector<std::wstring> names = [] {
        const std::vector<std::wstring>& c = CommonChineseCharacters();
        std::vector<std::wstring> out;
        for (size_t i = 0; i < c.size(); ++i) {
            out.push_back(c[i] + c[(i + 1) % c.size()]);
            out.push_back(c[i] + c[(i + c.size() / 2) % c.size()]);
        }
        return out;
    }();
    return names;
}

// European names and signs as German, French and Nordic users write them.
inline const std::vector<std::wstring>& EuropeanNames() {
    static const std::vector<std::wstring> names = {
        L"Größe", L"Kühler", L"Öl", L"Ärger", L"Straße", L"Sjø", L"Øl", L"Café", L"Élan", L"°C", L"90°",
        L"Temperatur in °C", L"/Messdaten/Größe_Ø", L"Dauer µs", L"Fläche m²", L"Toleranz ±5",
    };
    return names;
}

// Folder and file names as users name them: letters the legacy code page
// holds (é, Chinese) and letters it lacks (ä ö ß ø å æ, Korean). A '/' parts
// a folder from one inside it.
inline const std::vector<std::wstring>& FolderNames() {
    static const std::vector<std::wstring> names = {
        L"März", L"Größe", L"Köln_Übung/Straße", L"Målinger_Sjø/Ærø", L"été/données", L"目录/输出", L"측정",
    };
    return names;
}

// The letters and signs of those names, each alone. In UTF-8 each is the bytes of a common
// GB2312 character too (ä is 茫, ° is 掳): a text of nothing else reads in the legacy page there.
inline const std::vector<std::wstring>& EuropeanLetters() {
    static const std::vector<std::wstring> letters = {L"ä", L"ö", L"ü", L"ß", L"ø", L"é", L"°"};
    return letters;
}

// Texts of every script as UTF-8 DBC and A2L files hold them: Russian, Ukrainian and Kazakh words
// and the Latin symbols Russian glues Cyrillic subscripts to (Uбат, Tдв), Greek words and signs,
// technical signs and box lines, Hebrew, Chinese with its tone marks in pinyin, and Chinese glued
// to Western words and signs. None is GBK or Windows-1252 text: a file holding them is UTF-8.
struct ScriptText {
    const char* script;
    std::wstring text;
};
inline const std::vector<ScriptText>& Utf8TextsOfEveryScript() {
    static const std::vector<ScriptText> texts = {
        {"Cyrillic", L"Uбат"},          {"Cyrillic", L"об/мин"},        {"Cyrillic", L"Tдв"},
        {"Cyrillic", L"Uакб"},          {"Cyrillic", L"Tож"},           {"Cyrillic", L"Температура ОЖ"},
        {"Cyrillic", L"Скорость, км/ч"}, {"Cyrillic", L"Ґ"},            {"Cyrillic", L"їжак"},
        {"Cyrillic", L"Ёмкость"},       {"Cyrillic", L"көп"},           {"Cyrillic", L"а"},
        {"Greek", L"ϕ"},                {"Greek", L"Phase ϕ"},          {"Greek", L"Σελίδα"},
        {"Greek", L"Δp"},               {"Greek", L"λ-Sonde"},          {"Greek", L"ω"},
        {"Greek", L"Ταχύτητα οχήματος"}, {"Greek", L"αβγ"},
        {"signs and box lines", L"⌀"},  {"signs and box lines", L"──"}, {"signs and box lines", L"═══"},
        {"signs and box lines", L"┌─┐"}, {"signs and box lines", L"±0,5"}, {"signs and box lines", L"→"},
        {"signs and box lines", L"≤ 5 V"}, {"signs and box lines", L"∑"}, {"signs and box lines", L"µs"},
        {"Hebrew", L"מהירות"},          {"Hebrew", L"שער"},             {"Hebrew", L"טמפרטורה"},
        {"Hebrew", L"סל״ד"},
        {"Chinese with tone marks", L"Zhōngwén"}, {"Chinese with tone marks", L"sùdù"},
        {"Chinese with tone marks", L"速度 sùdù"}, {"Chinese with tone marks", L"nǐ hǎo"},
        {"Chinese with tone marks", L"lǜ"}, {"Chinese with tone marks", L"wēndù 温度"},
        {"Chinese with tone marks", L"Chéngdū"},
        {"Chinese and Western", L"°C"}, {"Chinese and Western", L"水温°C"}, {"Chinese and Western", L"直径⌀12"},
        {"Chinese and Western", L"Température"}, {"Chinese and Western", L"温度 Température"},
        {"Chinese and Western", L"ÄÖÜ"}, {"Chinese and Western", L"Straße"}, {"Chinese and Western", L"冷却液温度"},
        {"Chinese and Western", L"km/h 公里/小时"}, {"Chinese and Western", L"Grüße 你好"},
    };
    return texts;
}

// The words above as files of each page hold them: the common Chinese characters and names in
// the legacy page and in UTF-8, the European names and letters in Windows-1252, the names in
// UTF-8 too (a letter alone in UTF-8 is a Chinese character, see above).
struct WordsInPage {
    const char* name;
    const std::vector<std::wstring>* words;
    plat::TextPage page;
    bool chinese;  // the long lists
};
inline const std::vector<WordsInPage>& WordsOfEachPage() {
    static const std::vector<WordsInPage> pages = {
        {"GBK characters", &CommonChineseCharacters(), plat::TextPage::Legacy, true},
        {"GBK names", &CommonChineseNames(), plat::TextPage::Legacy, true},
        {"UTF-8 characters", &CommonChineseCharacters(), plat::TextPage::Utf8, true},
        {"UTF-8 names", &CommonChineseNames(), plat::TextPage::Utf8, true},
        {"Windows-1252 names", &EuropeanNames(), plat::TextPage::Windows1252, false},
        {"Windows-1252 letters", &EuropeanLetters(), plat::TextPage::Windows1252, false},
        {"UTF-8 European names", &EuropeanNames(), plat::TextPage::Utf8, false},
    };
    return pages;
}

}  // namespace testkit
