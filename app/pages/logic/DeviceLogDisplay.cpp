#include "app/pages/logic/DeviceLogDisplay.h"

#include "platform/CodePage.h"

#include <algorithm>

namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

CDeviceLogDisplay::CDeviceLogDisplay(std::string_view bytes, std::size_t pieceBytes)
    : m_bytes(bytes), m_pieceBytes(std::max<std::size_t>(pieceBytes, 8)) {}

std::wstring CDeviceLogDisplay::Next() {
    if (Done()) return {};
    std::size_t end = std::min(m_bytes.size(), m_at + m_pieceBytes);
    // A piece ends on a whole character, and never between "\r" and its "\n".
    for (int back = 0; back < 3 && end < m_bytes.size() && end > m_at + 1 && IsContinuation(m_bytes[end]); ++back) --end;
    if (end < m_bytes.size() && m_bytes[end - 1] == '\r' && m_bytes[end] == '\n') ++end;
    const std::wstring text = plat::Utf8ToWide(m_bytes.substr(m_at, end - m_at));
    m_at = end;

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
