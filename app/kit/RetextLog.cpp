/*
 * Keeps log lines as text plus, where given, the function that said them; Retext calls those
 * functions again and replaces the text, and ShowRetextLog fills the box from the whole log.
 */
#include "app/kit/RetextLog.h"

#include "app/kit/CtrlTexts.h"

#include <QPlainTextEdit>
#include <QScrollBar>

// The returned reference is good only until the next line is added or the log is cleared.
const CRetextLog::Line& CRetextLog::Add(std::wstring stamp, Say say) {
    if (!say) return AddAsItCame(std::move(stamp), std::wstring());
    std::wstring now = say();
    m_lines.push_back({std::move(stamp), std::move(now), std::move(say)});
    return m_lines.back();
}

const CRetextLog::Line& CRetextLog::AddAsItCame(std::wstring stamp, std::wstring text) {
    m_lines.push_back({std::move(stamp), std::move(text), nullptr});
    return m_lines.back();
}

void CRetextLog::Retext() {
    for (Line& line : m_lines)
        if (line.again) line.text = line.again();
}

std::wstring CRetextLog::Text() const {
    std::wstring text;
    for (const Line& line : m_lines) text += line.stamp + line.text + L"\r\n";
    return text;
}

void ShowRetextLog(QPlainTextEdit* box, const CRetextLog& log) {
    if (!box) return;
    box->setPlainText(EditLines(log.Text()));
    if (QScrollBar* bar = box->verticalScrollBar()) bar->setValue(bar->maximum());
}
