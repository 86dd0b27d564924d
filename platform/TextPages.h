#pragma once
// Which code page a file's bytes above 0x7F are in, told from the whole file. No file here names
// its own page: newer tools write UTF-8, older ones their local page (the program's legacy page,
// CP936, here; Latin-1 or a DOS page in Europe), and this program wrote its documents and
// settings in the legacy page. In GBK a fifth of the common characters happen to form valid UTF-8
// (状态 is the bytes of "״̬"), so a file's being valid UTF-8 does not settle it: every reading the
// caller allows is weighed over the file's runs of such bytes (the non-ASCII part of a word), and
// the one under which the fewest read garbled is taken. Garbled is what no writer writes: a byte
// the page leaves undefined; a control, box-drawing or private character; letters of two
// alphabets in one word (Hebrew beside Cyrillic, as GBK read as UTF-8 gives); a combining accent
// or an IPA sign where no letter takes it; a sign wedged between letters, opening a word it does
// not open or closing one it does not close (a closing quote with none opened before it); three
// or more single-byte characters in a row, which European words hardly hold and double-byte text
// always does; for the legacy page a character that needs an ASCII byte, one outside its common
// block (GB2312's, for GBK) or one wedged inside a Latin word, as two European letters look to
// it. Then the one with the fewer unusual readings (a Greek letter against a Latin one, a rare
// Latin letter; for the legacy page one of GB2312's rarer characters, where UTF-8's Chinese
// falls), then the one under which most read as the signs of units beside what they qualify
// (°C, 90°, µs, m²; a sign alone is none), then the one under which most read as a Latin letter
// completing its word (Sjø, Café), then the caller's order, which puts the legacy page first: a
// file whose weight does not favour UTF-8 is read as this program and the devices have always
// read it. That weighing decides the program's own kinds of file; a file of another tool is
// weighed only on proof (Prior): a mark settles UTF-8, and bytes UTF-8 throughout are UTF-8,
// whatever script they hold, unless a text of them proves another page: its characters are what
// no UTF-8 writer writes (a combining mark on no letter, a Hebrew point on a Latin letter, a code
// point Unicode leaves unassigned, letters of two alphabets in one word that Latin, Greek and
// Cyrillic are not) and the page reads it plainly, as whole characters of its shape (GBK's
// common block). Likeness is no proof: Russian writes Uбат, Greek ϕ stands alone. One reading
// for every text of a file.
//
// A file read as UTF-8 reads in a page a text that is not UTF-8, and one that carries the page's
// proof: a UTF-8 file with one text pasted from another page reads each text in its own, and
// names them. A file of a page reads all its bytes in that page but those it cannot decode at
// all that are plain UTF-8.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace plat {

enum class TextPage : std::uint8_t {
    Utf8,
    Legacy,       // the program's legacy code page (GetLegacyCodePage, CP936 by default)
    Windows1252,  // Latin-1 as European Windows tools write it
    Cp437,        // DOS
    Cp850,        // DOS, Western European
};

// The readings weighed, the one kept where they weigh alike first: the program's own documents
// and settings files are in the legacy page or UTF-8; files other tools write (DBC, A2L) may be
// in a European page as well.
inline constexpr TextPage kOwnFilePages[] = {TextPage::Legacy, TextPage::Utf8};
inline constexpr TextPage kForeignFilePages[] = {TextPage::Legacy, TextPage::Utf8, TextPage::Windows1252,
                                                 TextPage::Cp437, TextPage::Cp850};

// The name a user knows the page by, as "Windows-1252 (Latin-1)".
std::string TextPageName(TextPage page);

// The reading taken for a file's bytes above 0x7F, and why when it is in doubt.
struct PageChoice {
    enum class Why : std::uint8_t {
        Sure,         // every other reading garbles more of the file
        AlikeWell,    // `other` reads the file as plausibly; `taken` came first
        Utf8Garbled,  // the file is valid UTF-8, but as UTF-8 `garbled` of its `runs` read garbled
        NotUtf8,      // `taken` is UTF-8, which reads the file best, but from `line` on texts are
                      // not UTF-8 (their bytes, or what they prove): those are read in `other`
    };
    TextPage taken = TextPage::Utf8;
    TextPage other = TextPage::Utf8;  // the reading set against it (Why other than Sure)
    Why why = Why::Sure;
    std::size_t runs = 0;     // runs of bytes above 0x7F weighed
    std::size_t garbled = 0;  // Utf8Garbled: of them garbled as UTF-8
    std::int32_t line = 0;    // NotUtf8: the first line whose bytes are not UTF-8
    // The texts read in `runsIn` rather than `taken`: in a file read as UTF-8, every run that is
    // not UTF-8 and, unless UTF-8 is settled, every run that proves itself text of the page
    // `runsIn` (see above); in a file of a page, those the page cannot decode that UTF-8 reads
    // plainly.
    std::size_t runsInOther = 0;
    TextPage runsIn = TextPage::Utf8;
    // UTF-8 settled by a mark, or by bytes UTF-8 reads plainly throughout: a text that is UTF-8 is
    // read so whatever a page would make of it alone.
    bool settled = false;
    // Whether the texts whose reading rests on the choice are named: read in a code page, or
    // as UTF-8 in doubt.
    bool namesTexts() const { return taken != TextPage::Utf8 || why != Why::Sure || runsInOther; }
    bool operator==(const PageChoice&) const = default;
};

// What a file reads as before its bytes prove otherwise: one reading per file, changed only on proof.
enum class Prior : std::uint8_t {
    // The program's own kinds of file (documents and settings it and the devices write in the
    // legacy page): every reading weighed, the first of `pages` kept where they weigh alike.
    Weighed,
    // Files of other tools, which write UTF-8 where they can: UTF-8 where the bytes are UTF-8
    // throughout, unless a text of them proves another page (GBK words whose bytes happen to be
    // UTF-8 read as a combining mark on no letter, a Hebrew point, letters of two alphabets in
    // one word); then weighed, UTF-8 garbling only what proves it no UTF-8. A page that reads
    // every text as plainly is named beside it (AlikeWell).
    Utf8WhenValid,
    // A byte-order mark said so: UTF-8, and only bytes that are not UTF-8 read in another page.
    Utf8,
};

// The reading of `text`'s bytes above 0x7F among `pages` (see above). A text without such
// bytes is UTF-8 and Sure.
PageChoice ChoosePage(std::string_view text, std::span<const TextPage> pages, Prior prior);

// The reading of a whole file another tool wrote, its byte-order mark and all: a UTF-8 mark is
// no text and settles UTF-8 (Prior::Utf8); without one the bytes are read as Prior::Utf8WhenValid
// says. `markLength` receives the mark's length (0 without one): the text begins after it.
PageChoice ChooseFilePage(std::string_view bytes, std::span<const TextPage> pages, std::size_t* markLength = nullptr);

// The reading of the file at `path` (UTF-8) another tool wrote (ChooseFilePage over
// kForeignFilePages); a file that cannot be read is UTF-8 and sure.
PageChoice ForeignFileReading(const std::string& path);

// How many bytes the character at `i` of a file read as `choice` says takes: a double-byte page's
// character takes its second byte, also where that is ASCII (誠 is D5 5C), so that a scanner does
// not take that byte for a quote's escape. A text pasted from a tool of another reading is walked
// in that reading, as PageDecoder reads it.
std::size_t CharacterBytes(std::string_view s, std::size_t i, const PageChoice& choice);

// CharacterBytes for a scanner that walks a text from its start: the reading of the run of bytes
// above 0x7F it stands in is worked out once a run.
class CharacterSteps {
public:
    explicit CharacterSteps(const PageChoice& choice = {});
    // The bytes the character at `i` of `s` takes (1 for an ASCII byte, and at the end).
    std::size_t operator()(std::string_view s, std::size_t i);

private:
    struct Tables;
    PageChoice choice_;
    std::shared_ptr<const Tables> tables_;
    const char* runData_ = nullptr;
    std::size_t runA_ = 0, runB_ = 0;
    TextPage runPage_ = TextPage::Utf8;
};

// The length of the longest start of `text` within `limit` bytes that ends with a whole character
// as `choice` reads it: where a text is cut at a byte limit, it is cut before a character, never
// in it.
std::size_t WholeCharactersWithin(std::string_view text, std::size_t limit, const PageChoice& choice);
// The same for text in the legacy page (a device's or the cloud's name as the program holds it):
// the longest start within `limit` bytes that ends with a whole character.
std::string_view LegacyTextWithin(std::string_view text, std::size_t limit);

// `text` with every run of bytes above 0x7F read as `choice` says, as UTF-8.
std::string PageTextToUtf8(std::string_view text, const PageChoice& choice);
// `text` read in one page, as UTF-8 (unchanged for UTF-8).
std::string PageTextToUtf8(std::string_view text, TextPage page);
// The bytes `page` writes a UTF-8 text with (a character it lacks as '?', `lossless` false).
std::string Utf8ToPageText(std::string_view text, TextPage page, bool* lossless = nullptr);

// Decodes a text's runs of bytes above 0x7F one by one, as a choice says.
class PageDecoder {
public:
    explicit PageDecoder(const PageChoice& choice);
    ~PageDecoder();
    PageDecoder(const PageDecoder&) = delete;
    PageDecoder& operator=(const PageDecoder&) = delete;

    // A run decodes to at most this many bytes for each of its bytes.
    static constexpr std::size_t kMostGrowth = 3;
    // Writes the run [a, b) of `s` at `out` and moves `out` past it; returns where the bytes it
    // took end (a double-byte page may take the ASCII byte after the run as the second byte of
    // its last character).
    // `inOther`, when given, tells whether the run was read in the choice's `runsIn` page.
    std::size_t run(std::string_view s, std::size_t a, std::size_t b, char*& out, bool* inOther = nullptr) const;

private:
    struct Tables;
    PageChoice choice_;
    Tables* tables_;
};

// The first byte above 0x7F in [data, data + size), or null.
const char* FindHighByte(const char* data, std::size_t size);
// The next run [a, b) of bytes above 0x7F at or after `from`.
bool NextHighRun(std::string_view s, std::size_t from, std::size_t& a, std::size_t& b);
// Writes `c` in UTF-8 at `out` (at most four bytes) and moves `out` past it.
void AppendUtf8(char32_t c, char*& out);
// The length of the UTF-8 sequence at `i`, which lies within [i, end), or 0 when none does (a
// sequence cut off, an overlong form, a surrogate, a value past U+10FFFF); `cp` receives its
// character. The one rule of UTF-8 every reader here keeps.
std::size_t Utf8SequenceAt(std::string_view s, std::size_t i, std::size_t end, char32_t& cp);
// Whether the bytes [a, b) of `s` are UTF-8 throughout (whole sequences, shortest forms, no
// surrogate, nothing above U+10FFFF).
bool RunIsUtf8(std::string_view s, std::size_t a, std::size_t b);

}  // namespace plat
