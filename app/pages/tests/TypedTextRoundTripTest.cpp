// What a user types into every text edit of every page of every model, with
// '=' and characters the legacy code page cannot write among it, is saved as
// what the program reads back the same: the INI pages refuse '=' in a plain
// value and every page what its document's reading cannot write, where it is
// typed. (Texts loaded from files: TextRoundTripTest.cpp.)
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/TestUtil.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace typedround {

// The text edits of the open page a user can type into, in the page's order:
// numbers, addresses and the edits inside spin and combo boxes aside.
std::vector<QLineEdit*> TypedTextEdits(QWidget& page) {
    std::vector<QLineEdit*> edits;
    for (QLineEdit* e : page.findChildren<QLineEdit*>()) {
        const QObject* up = e->parent();
        if (qobject_cast<CRangeNumber*>(e) || qobject_cast<const QAbstractSpinBox*>(up) || qobject_cast<const QComboBox*>(up)) continue;
        bool inAddress = false;
        for (; up && !inAddress; up = up->parent()) inAddress = qobject_cast<const CIpAddressEdit*>(up) != nullptr;
        if (!inAddress) edits.push_back(e);
    }
    return edits;
}

// What a user types into every text edit of every page of every model, with
// '=' and characters the legacy code page cannot write among them, is saved
// as what the program reads back the same: an edit shows after the saved
// document is opened again what it showed before the save. An edit the page
// does not save (it shows again what it showed before the typing) is left aside.
// Each model's pages are a load and a save a page: ctest runs the models in
// parts, dealt in turn (LS_TYPED_PART of LS_TYPED_PARTS).
TEST(TypedTextRoundTrip, WhatIsTypedIsSavedAsItReadsBack) {
    const QString typed = QString::fromStdWString(L"a=b\u0e01\u4e2d\u00e9 z");  // '=', Thai, 中, é
    std::map<int, std::vector<int>> pagesOf;
    for (const auto& [page, model] : testkit::RegisteredPagesAndModels()) pagesOf[model].push_back(page);
    int checked = 0;
    std::size_t dealt = 0;
    for (const auto& [model, pages] : pagesOf) {
        if (!testkit::InEnvPart("LS_TYPED_PARTS", "LS_TYPED_PART", dealt++)) continue;
        testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
        const std::string factory = h.LoadedDocument();
        for (int page : pages) {
            SCOPED_TRACE("model " + std::to_string(model) + " page " + std::to_string(page));
            h.LoadDocument(factory);
            std::vector<QString> before, shown;
            for (QLineEdit* e : TypedTextEdits(h.Open(page))) {
                before.push_back(e->text());
                if (!e->isVisible() || !e->isEnabled() || e->isReadOnly()) {
                    shown.push_back(e->text());
                    continue;
                }
                e->setFocus();
                e->selectAll();
                QTest::keyClick(e, Qt::Key_Backspace);
                for (QChar c : typed) {
                    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
                    QApplication::sendEvent(e, &press);
                }
                testkit::LeaveEdit(e);
                shown.push_back(e->text());
            }
            const std::string saved = h.SavedDocument();
            h.LoadDocument(saved);
            const std::vector<QLineEdit*> again = TypedTextEdits(h.Open(page));
            ASSERT_EQ(again.size(), shown.size());
            for (size_t i = 0; i < again.size(); ++i) {
                if (shown[i] == before[i] || again[i]->text() == before[i]) continue;
                ++checked;
                EXPECT_EQ(again[i]->text().toStdString(), shown[i].toStdString())
                    << "edit " << again[i]->objectName().toStdString() << ": saved otherwise than it showed";
            }
        }
    }
    EXPECT_GT(checked, 0);
}

}  // namespace typedround
