// The file pickers as the program runs them (Qt's own dialogs): folders and
// files named in another page, as an archive made on Windows unpacks them,
// are listed and picked, and come back by their bytes.
#include "app/kit/UiSeams.h"
#include "platform/FileUtil.h"
#include "platform/QtFileNames.h"
#include "testkit/ForeignTexts.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// GBK, Latin-1 and bytes of no page.
const std::string kNames[] = {"\xCA\xFD\xBE\xDD", "M\xE4rz", "\xFF\xFE"};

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

}  // namespace
