/*
 * Checks that a failed file operation, given as a path, an errno value and the kind of access,
 * becomes one sentence that names the cause in the current language. The first test hands in errno
 * values from a table, while the others provoke real refusals with a read-only file, a locked file
 * and a folder in /proc. The path matters as much as the number, since one errno can have several
 * causes that only a look at the disk tells apart. The language is shared by the whole process, so
 * a test that changes it has to put it back.
 */
#include "app/kit/FileProblem.h"

#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "app/shell/ids/ShellIds.h"
#include "foundation/Utility.h"
#include "platform/FileUtil.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

std::wstring Str(UINT id) { return LoadLangString(id); }

TEST(FileProblem, ReasonsSayWhatIsWrongWithTheFolderAndTheDisk) {
    testkit::TempDir dir;
    const std::wstring inFolder = PathFromNative(dir.file("x.dtu"));
    const std::wstring inMissingFolder = PathFromNative(dir.file("no/such/x.dtu"));
    struct Case {
        const wchar_t* what;
        std::wstring path;
        int error;
        FileAccess access;
        UINT want;  // 0: no reason
    };
    // ENOENT appears four times with three answers: a missing folder wins for both kinds of
    // access, and with the folder there a read blames the file and a write blames the folder.
    const Case cases[] = {
        {L"no error", inFolder, 0, FileAccess::Write, 0},
        {L"folder missing", inMissingFolder, ENOENT, FileAccess::Write, IDS_FILE_FOLDER_MISSING},
        {L"folder there, no file made", inFolder, ENOENT, FileAccess::Write, IDS_FILE_FOLDER_REFUSES},
        {L"file missing", inFolder, ENOENT, FileAccess::Read, IDS_FILE_MISSING},
        {L"file in a missing folder", inMissingFolder, ENOENT, FileAccess::Read, IDS_FILE_FOLDER_MISSING},
        {L"no right to write", inFolder, EACCES, FileAccess::Write, IDS_FILE_NO_WRITE_PERMISSION},
        {L"no right to read", inFolder, EACCES, FileAccess::Read, IDS_FILE_NO_READ_PERMISSION},
        {L"read-only disk", inFolder, EROFS, FileAccess::Write, IDS_FILE_READ_ONLY_DISK},
        {L"disk full", inFolder, ENOSPC, FileAccess::Write, IDS_FILE_DISK_FULL},
        {L"quota", inFolder, EDQUOT, FileAccess::Write, IDS_FILE_DISK_FULL},
        {L"name too long", inFolder, ENAMETOOLONG, FileAccess::Write, IDS_FILE_NAME_TOO_LONG},
        {L"a folder's name", inFolder, EISDIR, FileAccess::Write, IDS_FILE_IS_FOLDER},
        {L"a name the system refuses", inFolder, EINVAL, FileAccess::Write, IDS_FILE_NAME_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A want of 0 is not looked up as a text id; it stands for an empty result.
        EXPECT_EQ(FileProblemText(c.path, c.error, c.access), c.want ? Str(c.want) : std::wstring());
    }
    // EBADF has no sentence of its own, so the text falls back to the bare number.
    EXPECT_EQ(FileProblemText(inFolder, EBADF, FileAccess::Write), L"系统错误 " + std::to_wstring(EBADF) + L"。");
}

// A file that refuses a write in a folder that takes files is named as the
// cause, not the folder: one made read-only, one marked unchangeable (where
// this machine lets the test mark it).
TEST(FileProblem, AFileThatRefusesAWriteIsTheCauseNotItsFolder) {
    testkit::TempDir dir;
    const std::string readOnly = dir.file("read-only.ini");
    ASSERT_TRUE(testkit::WriteFile(readOnly, "[Main]\n"));
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    // Renaming a new file over an old one needs rights on the folder only, so the old file's mode
    // would not stop it by itself. The refusal and the untouched content are therefore both
    // checked.
    EXPECT_FALSE(plat::WriteFileAtomic(readOnly, "new"));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(testkit::ReadFile(readOnly), "[Main]\n");
    // The table above expects the general "no right to write" for EACCES on a path with no file;
    // here the file exists and is read-only, which gives the narrower reason.
    EXPECT_EQ(FileProblemText(PathFromNative(readOnly), EACCES, FileAccess::Write), Str(IDS_FILE_READ_ONLY));

    const std::string locked = dir.file("locked.ini");
    ASSERT_TRUE(testkit::WriteFile(locked, "[Main]\n"));
    testkit::UnwritableFile unchangeable(locked);
    // The skip comes after the read-only half, so that half is tested on every machine.
    if (!unchangeable.Made() || geteuid() != 0) GTEST_SKIP() << "no way here to mark a file unchangeable";
    EXPECT_FALSE(plat::WriteFileAtomic(locked, "new"));
    EXPECT_EQ(FileProblemText(PathFromNative(locked), errno, FileAccess::Write), Str(IDS_FILE_CHANGE_LOCKED));
}

TEST(FileProblem, AFolderThatTakesNoFilesIsNamedSoInTheUsersLanguage) {
    // /proc takes no new files and the system calls that "no such file".
    ASSERT_FALSE(plat::WriteFileAtomic("/proc/x.dtu", "[GEN]\n"));
    // Kept at once, because loading the language file below may overwrite errno.
    const int error = errno;
    ASSERT_EQ(error, ENOENT);
    // Compared with the literal sentence, since a text loaded by id would match in whichever
    // language is current.
    EXPECT_EQ(FileProblemText(L"/proc/x.dtu", error, FileAccess::Write), L"该文件夹不能新建文件。");

    auto english = std::make_shared<CLangResource>();
    ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
    CLangResource::SetCurrent(english);
    EXPECT_EQ(FileProblemText(L"/proc/x.dtu", error, FileAccess::Write), L"New files cannot be created in this folder.");
    EXPECT_EQ(FileProblemText(L"/proc/x.dtu", EBADF, FileAccess::Write), L"System error " + std::to_wstring(EBADF) + L".");
    // Back to the default language, which the literal Chinese texts in these tests rely on.
    CLangResource::SetCurrent(nullptr);
}

}  // namespace
