#pragma once
// A rule that rewrites an edit's text on every change, also on text set by
// code: the rule gives the text the edit is to hold; when that differs the
// text is set back (without running the rule again) and the caret goes to
// the end, or the caret and selection stay where they were (limited to the
// new text).
#include <QString>

#include <functional>

class QLineEdit;

enum class TextRuleCaret { ToEnd, Keep };

void AttachTextRule(QLineEdit* edit, std::function<QString(const QString&)> rule,
                    TextRuleCaret caret = TextRuleCaret::ToEnd);
