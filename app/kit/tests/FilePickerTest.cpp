// The file pickers as the program runs them (Qt's own dialogs): folders and
// files named in another page, as an archive made on Windows unpacks them,
// are listed and picked, and come back by their bytes.
#include "app/kit/PathEdit.h"
#include "app/kit/UiSeams.h"
#include "platform/FileUtil.h"
#include "platform/QtFileNames.h"
#include "testkit/ForeignTexts.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// GBK, Latin-1 and bytes of no page.
const std::string kNames[] = {"\xCA\xFD\xBE\xDD", "M\xE4rz", "\x81\xFF"};

// Runs `pick` while the picker's dialog, once shown, is answered by `answer`.
template <class Pick>
auto Answering(std::function<void(QFileDialog&)> answer, Pick&& pick) {
    QTimer::singleShot(0, [answer] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        answer(*dialog);
    });
    return pick();
}

// The entry of the folder listing named by these bytes, as Qt gives it.
QString Entry(const std::string& folder, const std::string& bytes) {
    for (const QString& name : QDir(QString::fromStdWString(plat::PathFromNative(folder))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (plat::PathToNative(plat::WideFromQt(name)) == bytes) return name;
    return {};
}

TEST(FilePicker, FoldersAndFilesNamedInAnotherPageArePickedByTheirBytes) {
    testkit::EnsureQtApp();
    plat::InstallQtFileNames();
    testkit::TempDir dir;
    const std::string top = dir.file("cards");
    for (const std::string& name : kNames) {
        fs::create_directories(top + "/" + name);
        ASSERT_TRUE(testkit::WriteFile(top + "/" + name + "/" + name + ".dbc", "VERSION \"\"\n"));
    }
    for (const std::string& name : kNames) {
        SCOPED_TRACE(testkit::EscapedBytes(name));
        const QString folder = Entry(top, name);
        ASSERT_FALSE(folder.isEmpty()) << "the folder is listed";
        const std::wstring picked = Answering(
            [&](QFileDialog& d) {
                d.setDirectory(QString::fromStdWString(plat::PathFromNative(top)));
                d.selectFile(folder);
                QMetaObject::invokeMethod(&d, "accept");
            },
            [&] { return GetFilePicker().BrowseForFolder(L"folder", plat::PathFromNative(top), nullptr); });
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(picked)), testkit::EscapedBytes(top + "/" + name));

        const std::string inside = top + "/" + name;
        const QString file = Entry(inside, name + ".dbc");
        ASSERT_FALSE(file.isEmpty()) << "the file is listed";
        std::wstring path = plat::PathFromNative(inside + "/");
        const bool chosen = Answering(
            [&](QFileDialog& d) {
                d.selectFile(file);
                QMetaObject::invokeMethod(&d, "accept");
            },
            [&] { return GetFilePicker().OpenFile(nullptr, L"dbc", L"DBC Files(*.dbc)|*.dbc||", path); });
        EXPECT_TRUE(chosen);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(path)), testkit::EscapedBytes(inside + "/" + name + ".dbc"));
        EXPECT_TRUE(QFile::exists(QString::fromStdWString(path)));
    }
}

// An edit that names a folder or file shows a name of another page readably
// and stands for its bytes while its text is the one shown; a text the user
// typed over it is the path typed.
TEST(PathEdit, ShowsANameReadablyAndStandsForItsBytes) {
    testkit::EnsureQtApp();
    std::vector<testkit::ForeignName> names = testkit::ForeignNames();
    names.push_back({"UTF-8", "M\xC3\xA4rz", "M\xC3\xA4rz"});
    QLineEdit edit;
    EXPECT_EQ(PathIn(&edit), L"");
    for (const testkit::ForeignName& name : names) {
        SCOPED_TRACE(name.kind);
        const std::string bytes = "/data/" + name.bytes + "/" + name.bytes + ".CRF";
        const std::string shown = "/data/" + name.shown + "/" + name.shown + ".CRF";
        ShowPath(&edit, plat::PathFromNative(bytes));
        EXPECT_EQ(edit.text().toStdString(), shown);
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(PathIn(&edit))), testkit::EscapedBytes(bytes));
        edit.setText(QString::fromStdString("/data/" + name.shown + "/other.CRF"));
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(PathIn(&edit))), testkit::EscapedBytes("/data/" + name.shown + "/other.CRF"));
        edit.setText(QString::fromStdString(shown));
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(PathIn(&edit))), testkit::EscapedBytes(bytes));
        EXPECT_EQ(testkit::EscapedBytes(plat::PathToNative(PathFromText(PathText(plat::PathFromNative(bytes)), plat::PathFromNative(bytes)))),
                  testkit::EscapedBytes(bytes));
        edit.clear();
        EXPECT_EQ(PathIn(&edit), L"");
    }
}

}  // namespace
