#pragma once
// The device log as the log window shows it, cut into pieces that the window
// appends one at a time, so that a log of megabytes never holds the window for
// long: each line read as UTF-8, or, where it is no UTF-8, in the legacy code
// page (a logger that writes GBK); "\r\n" shown as one line break, and a line
// longer than kMaxLineChars broken for display (the saved log keeps the bytes
// as received). Joined, the pieces are the text the window shows.
#include <cstddef>
#include <string>
#include <string_view>

class CDeviceLogDisplay {
public:
    static constexpr std::size_t kPieceBytes = 64 * 1024;
    static constexpr std::size_t kMaxLineChars = 1000;

    // The bytes must outlive the display (the window owns both).
    explicit CDeviceLogDisplay(std::string_view bytes, std::size_t pieceBytes = kPieceBytes);

    bool Done() const { return m_at >= m_bytes.size(); }
    // The next piece: lines end in "\n"; empty once done.
    std::wstring Next();

private:
    // Reads where the line at m_at ends and how it is read, once m_at reached it.
    void StartLineAtNeed();
    // Where a piece may end at or before `end` inside the line being read:
    // never inside a character.
    std::size_t CharacterEnd(std::size_t end) const;

    std::string_view m_bytes;
    std::size_t m_pieceBytes;
    std::size_t m_at = 0;
    std::size_t m_lineEnd = 0;    // the end of the line m_at is in (after its "\n")
    bool m_legacyLine = false;    // that line is no UTF-8: read in the legacy code page
    std::size_t m_lineChars = 0;  // characters shown since the last line break
};
