// The run-time language switch over compiled translation files.
#include <gtest/gtest.h>

#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "bindery/qt/Translator.h"
#include "QtGuard.h"
#include "testkit/TestUtil.h"

namespace {

// Compiles a one-message translation file "<dir>/app_<code>.qm".
void MakeQm(const testkit::TempDir& dir, const std::string& code, const std::string& translation) {
    std::string ts = dir.file("app_" + code + ".ts");
    testkit::WriteFile(ts, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\">\n"
                           "<context><name>Form</name><message><source>Hello</source><translation>" +
                               translation + "</translation></message></context>\n</TS>\n");
    auto r = testkit::RunCommand("lrelease -silent " + testkit::ShellQuote(ts) + " -qm " +
                                 testkit::ShellQuote(dir.file("app_" + code + ".qm")));
    ASSERT_EQ(r.exitCode, 0);
}

// Counts the language-change notices the application receives: one for every
// translator installed and one for every translator taken out.
class AppLanguageNotices : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == QCoreApplication::instance() && e->type() == QEvent::LanguageChange) ++count;
        return false;
    }
};

class LanguageChanges : public QWidget {
public:
    int count = 0;

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::LanguageChange) ++count;
        QWidget::changeEvent(e);
    }
};

}  // namespace

TEST(TranslatorTest, SwitchesBetweenFilesAndFallsBackToSourceTexts) {
    testkit::TempDir dir;
    MakeQm(dir, "de_DE", "Hallo");
    MakeQm(dir, "fr_FR", "Bonjour");
    LanguageChanges widget;

    vm::Translator::Init(dir.path() + "/", "app", "de_DE");
    EXPECT_EQ(vm::Translator::language, "de_DE");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Hallo");
    EXPECT_EQ(vm::Translator::Tr("Untranslated", "Form"), "Untranslated");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Other"), "Hello");

    vm::Translator::SetLanguage("fr_FR");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Bonjour");

    vm::Translator::SetLanguage("xx_YY");  // no such file
    EXPECT_EQ(vm::Translator::language, "xx_YY");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Hello");

    vm::Translator::SetLanguage("de_DE");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Hallo");
    QCoreApplication::processEvents();
    EXPECT_GT(widget.count, 0);  // forms hear of the switch
}

TEST(TranslatorTest, EverySwitchReplacesTheInstallationEvenAfterAnEmptyLanguage) {
    testkit::TempDir dir;
    MakeQm(dir, "de_DE", "Hallo");
    MakeQm(dir, "fr_FR", "Bonjour");
    AppLanguageNotices notices;
    QCoreApplication::instance()->installEventFilter(&notices);

    vm::Translator::Init(dir.path() + "/", "app", "");
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Hello");
    int perSwitch[2];
    const char* const languages[] = {"de_DE", "fr_FR"};
    for (int i = 0; i < 2; ++i) {
        notices.count = 0;
        vm::Translator::SetLanguage(languages[i]);
        perSwitch[i] = notices.count;
    }
    // The switch after the empty language took the translator out like any other.
    EXPECT_EQ(perSwitch[0], 2);
    EXPECT_EQ(perSwitch[1], 2);
    EXPECT_EQ(vm::Translator::Tr("Hello", "Form"), "Bonjour");
    QCoreApplication::instance()->removeEventFilter(&notices);
}

namespace {

bool g_exiting = false;

// Reports a language change that reaches the application once the process ends.
class LateLanguageChange : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (g_exiting && watched == QCoreApplication::instance() && e->type() == QEvent::LanguageChange) {
            const char line[] = "language change at exit\n";
            (void)!write(1, line, sizeof line - 1);
        }
        return false;
    }
};

}  // namespace

// The translator is never destroyed: as a static it would be taken out of an
// application that may still live at exit (or already be gone), and the language
// change that sends would reach forms that are being torn down. Run in a process
// of its own, whose end is what is looked at.
TEST(TranslatorTest, StaysInstalledUntilTheProcessEnds) {
    if (getenv("BINDERY_TRANSLATOR_EXIT_RUN")) {
        testkit::TempDir dir;
        MakeQm(dir, "de_DE", "Hallo");
        vm::Translator::Init(dir.path() + "/", "app", "de_DE");
        QCoreApplication::instance()->installEventFilter(new LateLanguageChange());  // kept to the end too
        std::atexit([] { g_exiting = true; });
        return;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const auto r = testkit::RunCommand("BINDERY_TRANSLATOR_EXIT_RUN=1 " + testkit::ShellQuote(self) +
                                       " --gtest_filter=TranslatorTest.StaysInstalledUntilTheProcessEnds 2>&1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out.find("language change at exit"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}
