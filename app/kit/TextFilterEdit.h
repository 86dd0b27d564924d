#pragma once
// Text edits that filter what the user types: CASCIIEdit refuses characters
// outside 7-bit ASCII and those of a refused set; CCustomEdit accepts only
// the characters of an allowed set. Both keep the usual Ctrl shortcuts; a
// paste or cut through them is not filtered.
#include <QLineEdit>

#include <set>

class CFilterEditBase : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // True when typing could give the text: every character of it is accepted.
    bool AcceptsText(const QString& text) const;

protected:
    // True when the typed character may be inserted.
    virtual bool Accepts(char32_t c) const = 0;
    void keyPressEvent(QKeyEvent* event) override;
};

class CASCIIEdit : public CFilterEditBase {
    Q_OBJECT
public:
    using CFilterEditBase::CFilterEditBase;
    // '=', '\', ';' and '#' would break an INI line.
    void ExcludeIniChars();
    std::set<char32_t> m_refused;

protected:
    bool Accepts(char32_t c) const override { return c < 128 && !m_refused.count(c); }
};

class CCustomEdit : public CFilterEditBase {
    Q_OBJECT
public:
    using CFilterEditBase::CFilterEditBase;
    void AddAllowedChars(const std::wstring& chars);
    std::set<char32_t> m_allowed{8};

protected:
    bool Accepts(char32_t c) const override { return m_allowed.count(c) != 0; }
};
