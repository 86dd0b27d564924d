#pragma once
// A correction rule on a line edit of any kind (hex, digits only, plain):
// the rule gets the text and whether the focus is leaving and returns the
// text the edit should hold. It runs on every change, also one made by code
// (caret to the end when it rewrites), and when the edit loses the focus.
#include <QObject>

#include <functional>
#include <string>

class QLineEdit;

class CFieldRule : public QObject {
    Q_OBJECT
public:
    using Rule = std::function<std::wstring(const std::wstring& text, bool leaving)>;
    // The rule lives as long as the edit.
    static CFieldRule* Attach(QLineEdit* edit, Rule rule);
    // Applies the leaving rule now (an OK that reads the fields, a frame
    // format that changed).
    void Leave();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CFieldRule(QLineEdit* edit, Rule rule);
    void Apply(bool leaving);

    QLineEdit* m_edit;
    Rule m_rule;
    bool m_busy = false;
};
