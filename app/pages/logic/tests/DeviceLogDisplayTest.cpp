// The device log cut into the pieces the log window appends: joined they are
// the text shown, whatever the piece size; long lines are broken for display.
#include "app/pages/logic/DeviceLogDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::wstring Joined(const std::string& bytes, std::size_t pieceBytes, int* pieces = nullptr) {
    CDeviceLogDisplay display(bytes, pieceBytes);
    std::wstring all;
    int n = 0;
    for (int guard = 0; !display.Done() && guard < 100000; ++guard, ++n) all += display.Next();
    EXPECT_TRUE(display.Done());
    if (pieces) *pieces = n;
    return all;
}

TEST(DeviceLogDisplayTest, PiecesJoinToTheShownText) {
    const std::wstring k1000(1000, L'k');
    std::string gbkLine;
    for (int i = 0; i < 1500; ++i) gbkLine += "\xBC\xC7";  // 1500 times 记 in GBK
    const std::wstring ji1000(1000, L'\u8BB0');
    const struct {
        const char* what;
        std::string bytes;
        std::wstring shown;
    } cases[] = {
        {"lines ended by LF", "a\nb\n", L"a\nb\n"},
        {"CR LF is one break", "a\r\nb\r\n", L"a\nb\n"},
        {"a lone CR stays", "a\rb", L"a\rb"},
        {"UTF-8 text", "\xE8\xAE\xB0\xE5\xBD\x95 ok\n", L"\u8BB0\u5F55 ok\n"},
        {"an invalid byte is replaced", "x\xFFy", L"x\uFFFDy"},
        // A logger that writes GBK: its lines are read in the legacy code page,
        // each line by what it is.
        {"a line in GBK", "\xBC\xC7\xC2\xBC ok\r\n", L"\u8BB0\u5F55 ok\n"},
        {"lines of both kinds", "\xE8\xAE\xB0 utf\n\xBC\xC7 gbk\n\xE5\xBD\x95\n",
         L"\u8BB0 utf\n\u8BB0 gbk\n\u5F55\n"},
        {"a long line in GBK", gbkLine + "\n", ji1000 + L"\n" + std::wstring(500, L'\u8BB0') + L"\n"},
        // Read as UTF-8, not through the code page: what it lacks is still shown.
        {"a character the code page lacks", "\xF0\x9F\x98\x80\n", L"\U0001F600\n"},
        {"a line of 1000 stays whole", std::string(1000, 'k'), k1000},
        {"a line of 2001 is shown as three", std::string(2001, 'k'), k1000 + L"\n" + k1000 + L"\nk"},
        {"the count starts again after a break", std::string(999, 'k') + "\n" + std::string(1001, 'k'),
         std::wstring(999, L'k') + L"\n" + k1000 + L"\nk"},
    };
    // Piece sizes that cut inside "\r\n", inside a character and inside a line.
    for (std::size_t piece : {std::size_t{8}, std::size_t{9}, std::size_t{10}, std::size_t{333},
                              CDeviceLogDisplay::kPieceBytes}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            EXPECT_EQ(Joined(c.bytes, piece), c.shown);
        }
    }
}

TEST(DeviceLogDisplayTest, AMegabyteLineComesInPiecesOfBoundedLines) {
    const std::string bytes(2 * 1024 * 1024, 'x');
    int pieces = 0;
    const std::wstring shown = Joined(bytes, CDeviceLogDisplay::kPieceBytes, &pieces);
    EXPECT_EQ(pieces, 32);
    EXPECT_EQ(shown.size(), bytes.size() + bytes.size() / CDeviceLogDisplay::kMaxLineChars);
    std::size_t longest = 0, run = 0;
    for (wchar_t c : shown) {
        run = c == L'\n' ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    EXPECT_EQ(longest, CDeviceLogDisplay::kMaxLineChars);
}

}  // namespace
