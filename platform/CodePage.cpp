/*
 * Converts between legacy 8-bit text, wide text and UTF-8. The legacy direction runs through
 * iconv: a setter changes the process-wide code page name and raises a generation number under a
 * mutex, and each thread compares that number with its own before a conversion and reopens its
 * descriptors if it differs. Input that iconv rejects is handled one unit at a time, so one bad
 * byte or character does not cost the rest of the text. The byte-keeping decoder checks its result
 * by encoding it again.
 */
#include "CodePage.h"

#include "TextPages.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace plat {
namespace {

// Guards the name and the generation together, so a thread cannot pair a new number with an old
// name.
std::mutex g_cpMutex;
std::string g_codePage = "CP936";
// Starts at 1 while a thread's own number starts at 0, so the first use in a thread opens its
// descriptors.
unsigned g_cpGeneration = 1;

// iconv descriptors are not safe for concurrent use; each thread keeps its own
// pair and reopens them when the code page changes.
struct ThreadConverters {
    unsigned generation = 0;
    iconv_t toWide = reinterpret_cast<iconv_t>(-1);
    iconv_t fromWide = reinterpret_cast<iconv_t>(-1);
    ~ThreadConverters() { Close(); }
    void Close() {
        if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
        if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
        toWide = fromWide = reinterpret_cast<iconv_t>(-1);
    }
    // The name is copied under the lock and opened outside it, which keeps the lock short. The
    // generation is recorded even if iconv_open fails: the descriptor then stays at -1, which the
    // converters check, and it is not tried again until the code page changes.
    void Refresh() {
        std::string cp;
        unsigned gen;
        {
            std::lock_guard lock(g_cpMutex);
            cp = g_codePage;
            gen = g_cpGeneration;
        }
        if (gen == generation) return;
        Close();
        toWide = iconv_open("WCHAR_T", cp.c_str());
        fromWide = iconv_open(cp.c_str(), "WCHAR_T");
        generation = gen;
    }
};

ThreadConverters& Converters() {
    thread_local ThreadConverters conv;
    conv.Refresh();
    return conv;
}

}  // namespace

bool SetLegacyCodePage(const std::string& name) {
    // The name is tried before anything is changed, so an unknown one leaves the current code page
    // in force.
    iconv_t probe = iconv_open("WCHAR_T", name.c_str());
    if (probe == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(probe);
    std::lock_guard lock(g_cpMutex);
    g_codePage = name;
    ++g_cpGeneration;
    return true;
}

std::string GetLegacyCodePage() {
    std::lock_guard lock(g_cpMutex);
    return g_codePage;
}

namespace {

// Decodes bytes; each byte the code page does not decode is given to `bad`,
// which appends what stands for it.
template <class Bad>
bool DecodeLegacy(std::string_view bytes, std::wstring& out, Bad&& bad) {
    // Used for the whole loop, so `bad` must not start a conversion itself: it would share this
    // descriptor, and a refresh could close it.
    iconv_t cd = Converters().toWide;
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // With null arguments iconv returns to its initial state, dropping whatever an earlier text
    // left behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(bytes.size());
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    wchar_t buf[512];
    while (inLeft > 0) {
        char* outPtr = reinterpret_cast<char*>(buf);
        size_t outLeft = sizeof(buf);
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, (sizeof(buf) - outLeft) / sizeof(wchar_t));
        if (r == static_cast<size_t>(-1)) {
            // The buffer is full, not the input wrong. What was converted is already appended and
            // `in` has moved on, so the loop just continues.
            if (errno == E2BIG) continue;
            // EILSEQ or a truncated sequence at the end: one byte goes, the rest is read on.
            bad(out, static_cast<unsigned char>(*in));
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

void KeepByte(std::wstring& out, unsigned char byte) { out.push_back(static_cast<wchar_t>(kKeptByteBase + byte)); }

// One character at a time: the bytes of each character the code page reads
// back as they stand, every other byte kept on its own.
std::wstring KeepEveryByte(std::string_view bytes) {
    std::wstring out;
    for (size_t at = 0; at < bytes.size();) {
        size_t taken = 0;
        // Tries the shortest piece first. In CP936 the byte D6 alone does not decode, but D6 D0
        // gives one character that encodes back to the same two bytes, so both are taken.
        for (size_t n = 1; n <= 4 && at + n <= bytes.size() && !taken; ++n) {
            std::wstring one;
            bool clean = true;
            if (!DecodeLegacy(bytes.substr(at, n), one, [&](std::wstring&, unsigned char) { clean = false; }) ||
                !clean || one.size() != 1)
                continue;
            bool back = false;
            // The flag matters as well as the bytes: a character that cannot be encoded is written
            // as '?', which must not pass for a match.
            if (WideToLegacy(one, &back) == bytes.substr(at, n) && back) {
                out += one;
                taken = n;
            }
        }
        if (!taken) {
            KeepByte(out, static_cast<unsigned char>(bytes[at]));
            taken = 1;
        }
        at += taken;
    }
    return out;
}

}  // namespace

std::wstring LegacyToWide(std::string_view bytes, bool* lossless) {
    if (lossless) *lossless = true;
    std::wstring out;
    if (bytes.empty()) return out;
    const bool decoded = DecodeLegacy(bytes, out, [lossless](std::wstring& text, unsigned char) {
        text.push_back(L'\xFFFD');
        if (lossless) *lossless = false;
    });
    // Without a descriptor nothing was decoded: the result is empty and reported as lossy.
    if (!decoded && lossless) *lossless = false;
    return out;
}

std::wstring LegacyToWideKeepingBytes(std::string_view bytes) {
    std::wstring out;
    // If the converter cannot be opened, the fallback fails to decode too and keeps each byte, so
    // nothing is lost.
    if (bytes.empty() || !DecodeLegacy(bytes, out, KeepByte)) return KeepEveryByte(bytes);
    // A code page whose characters all read back as written needs no more;
    // for one that does not, the text is read again character by character.
    return WideToLegacy(out) == bytes ? out : KeepEveryByte(bytes);
}

bool IsKeptByte(wchar_t c) { return c >= kKeptByteBase && c <= kKeptByteBase + 0xFF; }

// For display only: the value of a kept byte is gone afterwards, so the result must not be written
// back.
std::wstring ShownText(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out)
        if (IsKeptByte(c)) c = L'\xFFFD';
    return out;
}

std::string WideToLegacy(std::wstring_view text, bool* lossless, char substitute) {
    if (lossless) *lossless = true;
    std::string out;
    if (text.empty()) return out;
    iconv_t cd = Converters().fromWide;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        if (lossless) *lossless = false;
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.reserve(text.size() * 2);
    char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text.data()));
    // iconv counts bytes, not characters.
    size_t inLeft = text.size() * sizeof(wchar_t);
    char buf[1024];
    while (inLeft > 0) {
        char* outPtr = buf;
        size_t outLeft = sizeof(buf);
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buf, sizeof(buf) - outLeft);
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) continue;
            wchar_t c;
            // iconv stops in front of the character it cannot encode, so `in` points at that whole
            // character.
            std::memcpy(&c, in, sizeof c);
            if (IsKeptByte(c)) {
                // U+DCD6 goes out as the byte D6. It does not count as a loss, since the original
                // byte is restored.
                out.push_back(static_cast<char>(c - kKeptByteBase));
            } else {
                out.push_back(substitute);
                if (lossless) *lossless = false;
            }
            in += sizeof(wchar_t);
            inLeft -= sizeof(wchar_t);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    return out;
}

std::wstring Utf8ToWide(std::string_view s) {
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t cp = 0;
        const std::size_t n = Utf8SequenceAt(s, i, s.size(), cp);
        out.push_back(n ? static_cast<wchar_t>(cp) : L'\xFFFD');
        // An invalid sequence gives 0, and stepping over one byte then keeps the loop moving and
        // lets the next valid character be read.
        i += n ? n : 1;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        char32_t cp = static_cast<char32_t>(wc);
        // Surrogates and values past the Unicode range have no UTF-8 form. Kept bytes lie among
        // the surrogates, so they become U+FFFD here and only WideToLegacy can restore them.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        char bytes[4];
        char* end = bytes;
        AppendUtf8(cp, end);
        out.append(bytes, end);
    }
    return out;
}

}  // namespace plat
