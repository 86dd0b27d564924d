#include "app/pages/logic/DeviceLogDisplay.h"

#include "platform/CodePage.h"
#include "platform/TextForm.h"
#include "platform/TextPages.h"

#include <algorithm>

namespace {

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

CDeviceLogDisplay::CDeviceLogDisplay(std::string_view bytes, std::size_t pieceBytes)
    : m_bytes(bytes), m_pieceBytes(std::max<std::size_t>(pieceBytes, 8)) {}

void CDeviceLogDisplay::StartLineAtNeed() {
    if (m_at < m_lineEnd) return;
    // Each line is read as UTF-8, as the loggers write their logs. A line that
    // is none (a logger writing GBK) is read in the legacy code page instead
    // of showing U+FFFD for each of its bytes; a line that is UTF-8 keeps
    // every character, also those the code page lacks. A GBK line whose bytes
    // happen to be UTF-8 is told by its weight (plat::ChoosePage).
    m_lineEnd = std::min(m_bytes.find('\n', m_at), m_bytes.size() - 1) + 1;
    const std::string_view line = m_bytes.substr(m_at, m_lineEnd - m_at);
    m_legacyLine = !plat::IsUtf8(line) || plat::ChoosePage(line, plat::kOwnFilePages, plat::Prior::Weighed).taken != plat::TextPage::Utf8;
}

std::size_t CDeviceLogDisplay::CharacterEnd(std::size_t end) const {
    if (m_legacyLine) {
        // The legacy code page's characters are one byte, or a lead byte at
        // 0x81 and above with one more: counted from the piece's start, which
        // is a character's.
        std::size_t at = m_at;
        while (at < end) at += static_cast<unsigned char>(m_bytes[at]) >= 0x81 ? 2 : 1;
        return at > end && end > m_at + 1 ? end - 1 : end;
    }
    for (int back = 0; back < 3 && end > m_at + 1 && IsContinuation(m_bytes[end]); ++back) --end;
    return end;
}

std::wstring CDeviceLogDisplay::Next() {
    if (Done()) return {};
    std::size_t end = std::min(m_bytes.size(), m_at + m_pieceBytes);
    if (end < m_bytes.size()) {
        // Whole lines where the piece holds a line end; inside a longer line,
        // whole characters, and never between "\r" and its "\n".
        const std::size_t lineEnd = m_bytes.rfind('\n', end - 1);
        if (lineEnd != std::string_view::npos && lineEnd >= m_at) end = lineEnd + 1;
        else {
            StartLineAtNeed();
            end = CharacterEnd(end);
        }
        if (end < m_bytes.size() && m_bytes[end - 1] == '\r' && m_bytes[end] == '\n') ++end;
    }

    std::wstring text;
    while (m_at < end) {
        StartLineAtNeed();
        const std::size_t stop = std::min(end, m_lineEnd);
        const std::string_view part = m_bytes.substr(m_at, stop - m_at);
        text += m_legacyLine ? plat::LegacyToWide(part) : plat::Utf8ToWide(part);
        m_at = stop;
    }

    std::wstring out;
    out.reserve(text.size() + text.size() / kMaxLineChars + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;  // "\r\n" is one break
        if (c == L'\n' || c == L'\r') {
            out.push_back(c);
            m_lineChars = 0;
            continue;
        }
        if (m_lineChars == kMaxLineChars) {
            out.push_back(L'\n');
            m_lineChars = 0;
        }
        out.push_back(c);
        ++m_lineChars;
    }
    return out;
}
