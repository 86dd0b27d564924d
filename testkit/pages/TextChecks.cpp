/*
 * Finds Chinese characters left in the texts a widget shows, for checking pages in English.
 * ChineseTextsShown walks the widgets below a root and passes each text through HasChinese and
 * then AllowedInEnglish, which looks it up in a fixed list of exceptions. A text that holds
 * Chinese and is not on the list comes back as one line with its widget's class and object name.
 */
#include "testkit/pages/TextChecks.h"

#include "app/shell/settings/GenGlobal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabBar>
#include <QWidget>

namespace testkit {

const std::vector<ChineseInEnglish>& ChineseInEnglishAllowed() {
    // An entry names the text and why its English form keeps Chinese
    // characters (a product name, a value the device expects as it is).
    static const std::vector<ChineseInEnglish> allowed = {
        {0, "the rule set's condition logic is shown as fixed texts in every language", "或"},
        {0, "the rule set's condition logic is shown as fixed texts in every language", "与"},
    };
    return allowed;
}

bool HasChinese(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // More than ideographs count: kana, CJK punctuation and full-width forms do too, so a
        // full-width colon (0xFF1A) left in an English label is found.
        if ((u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
            (u >= 0x3000 && u <= 0x303F))
            return true;
    }
    return false;
}

bool AllowedInEnglish(const QString& text) {
    // The whole text has to match, so a label with 或 among other words is still reported. An entry
    // without a fixed text is compared through its string id.
    for (const ChineseInEnglish& a : ChineseInEnglishAllowed())
        if (a.text ? QString::fromUtf8(a.text) == text : QString::fromStdWString(LoadLangString(a.id)) == text)
            return true;
    return false;
}

std::vector<std::string> ChineseTextsShown(const QWidget* root) {
    std::vector<std::string> out;
    // What the user can see: widgets shown within the root (hidden channel tabs are not).
    auto check = [&out, root](const QWidget* o, const QString& text) {
        if (o->isVisibleTo(root) && HasChinese(text) && !AllowedInEnglish(text))
            out.push_back(o->metaObject()->className() + std::string(" ") + o->objectName().toStdString() + ": \"" +
                          text.toStdString() + "\"");
    };
    // findChildren searches every level below the root but does not return the root itself.
    for (const QLabel* l : root->findChildren<const QLabel*>()) check(l, l->text());
    for (const QAbstractButton* b : root->findChildren<const QAbstractButton*>()) check(b, b->text());
    for (const QGroupBox* g : root->findChildren<const QGroupBox*>()) check(g, g->title());
    // Editable combos are skipped; in the others every item is checked, not just the chosen one.
    for (const QComboBox* c : root->findChildren<const QComboBox*>())
        if (!c->isEditable())
            for (int i = 0; i < c->count(); ++i) check(c, c->itemText(i));
    for (const QTabBar* t : root->findChildren<const QTabBar*>())
        for (int i = 0; i < t->count(); ++i) check(t, t->tabText(i));
    return out;
}

}  // namespace testkit
