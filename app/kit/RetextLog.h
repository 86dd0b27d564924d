#pragma once
// A window's log of what happened, line by line: each line keeps the time it
// came and how it was said, so that a language switch says every line again
// in the language chosen now, at its own time. A line that came from outside
// (a device, the cloud, a file) is kept as it came.
#include <functional>
#include <string>
#include <vector>

class QPlainTextEdit;

class CRetextLog {
public:
    // Says a line in the language chosen when it is called.
    using Say = std::function<std::wstring()>;
    struct Line {
        std::wstring stamp;
        std::wstring text;  // as said last
        Say again;          // empty: kept as it came
    };

    // A line said by `say`, now and after every switch.
    const Line& Add(std::wstring stamp, Say say);
    // A line that reads the same in every language.
    const Line& AddAsItCame(std::wstring stamp, std::wstring text);
    // Every line said again in the language chosen now.
    void Retext();
    void Clear() { std::vector<Line>().swap(m_lines); }
    const std::vector<Line>& Lines() const { return m_lines; }
    // The lines one after the other, each its stamp, its text and "\r\n".
    std::wstring Text() const;

private:
    std::vector<Line> m_lines;
};

// Shows the log in a read-only box, its newest line in view.
void ShowRetextLog(QPlainTextEdit* box, const CRetextLog& log);
