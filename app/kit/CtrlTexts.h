#pragma once
// The texts of a window's controls by text id, so that a language change sets
// them all again: buttons, labels, group boxes, actions and combo tables.
#include "app/kit/ComboTable.h"
#include "platform/WinTypes.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QObject;
class QWidget;

// A wide text of the program as a QString.
inline QString Q(const std::wstring& text) { return QString::fromStdWString(text); }
// A text with "\r\n" line ends as a Qt edit takes it: one "\n" per line break.
inline QString EditLines(const std::wstring& text) {
    return QString::fromStdWString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The control with the given id (its object name) inside parent; null when none.
QWidget* FindCtrlById(const QObject* parent, int ctrlId);
template <class T>
T* FindCtrlAs(const QObject* parent, int ctrlId) {
    return qobject_cast<T*>(FindCtrlById(parent, ctrlId));
}

// Sets the visible text of a control (button, label, group box, line edit's
// placeholder is left alone) or of an action.
void SetObjectText(QObject* object, const QString& text);

class CCtrlTexts {
public:
    // Sets the text now and again on every Apply.
    void Bind(QObject* object, UINT textId);
    void BindCombo(QComboBox* combo, std::span<const ComboItem> table);
    // Runs retext now and on every Apply while guard lives (column titles,
    // tab captions, row texts: whatever a single text id does not cover).
    void BindRetext(QObject* guard, std::function<void()> retext);
    // Sets every bound text from the current language.
    void Apply();
    size_t Size() const { return m_texts.size() + m_combos.size(); }
    // The bound objects with their string ids (combos excluded), for tests.
    std::vector<std::pair<QObject*, UINT>> Bound() const;

private:
    struct Text {
        QPointer<QObject> object;
        UINT textId;
    };
    struct Combo {
        QPointer<QComboBox> combo;
        std::span<const ComboItem> table;
    };
    std::vector<Text> m_texts;
    std::vector<Combo> m_combos;
    struct Retext {
        QPointer<QObject> guard;
        std::function<void()> run;
    };
    std::vector<Retext> m_retexts;
};
