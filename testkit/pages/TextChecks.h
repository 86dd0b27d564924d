#pragma once
// The language side of every page: English texts hold no Chinese characters
// (an English text that must show Chinese is listed here, with the reason).
#include "platform/WinTypes.h"

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace testkit {

struct ChineseInEnglish {
    UINT id;          // a string id whose English text may hold Chinese, or 0
    const char* why;
    const char* text = nullptr;  // a fixed text shown as it is in every language
};
// The English texts allowed to hold Chinese characters, and why.
const std::vector<ChineseInEnglish>& ChineseInEnglishAllowed();
bool HasChinese(const QString& text);
// Whether the text is one of those allowed above.
bool AllowedInEnglish(const QString& text);
// Texts shown on the widget and its children (labels, buttons, group titles,
// combo items, tabs) that hold Chinese characters, unless allowed.
std::vector<std::string> ChineseTextsShown(const QWidget* root);

}  // namespace testkit
