// Start-up of the calculator program: the language file, the translations in
// the resources, the style sheet, the program folder, the program itself, and
// a look at the window on a real (virtual) X screen.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bindery/qt/Translator.h"
#include "bittimer/BitTimerApp.h"
#include "bittimer/BitTimerDlg.h"
#include "bittimer/BitTimerForm.h"
#include "bittimer/common/CommandLine.h"
#include "bittimer/common/view_model/BitTimerViewModel.h"
#include "platform/ProgramDir.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"
#include "testkit/VirtualScreen.h"
#include "testkit/xdisplay/XDisplay.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The Chinese source text is the lookup key. Qt returns the key itself when no translation has it,
// so Chinese is what shows whenever a language cannot be loaded.
QString Dlg(const char* text) { return QCoreApplication::translate("BitTimerDlg", text); }
QString Obj(const char* text) { return QCoreApplication::translate("QObject", text); }

// The program folder and the installed translation belong to the whole process, not to a test.
// Each test may change them freely because TearDown puts them back, even after a failed ASSERT has
// ended the test early.
class BitTimerAppTest : public ::testing::Test {
protected:
    void SetUp() override { testkit::EnsureQtApp(); }
    void TearDown() override {
        plat::SetProgramDirForTesting("");
        bittimer::InstallTranslation("zh_CN");
    }
    // Made anew for each test, since the test framework builds a fresh fixture object every time;
    // files written by one test are not seen by the next.
    testkit::TempDir dir;
};

}  // namespace

TEST_F(BitTimerAppTest, LanguageFileChoosesTheTranslation) {
    // "name" is what the reader must return, the other two what the installed translation must
    // show. An unknown name such as "klingon" is passed on as it stands, yet the texts stay
    // Chinese. Broken JSON, an array, a number in place of the name, a missing key and a missing
    // file all give an empty name, and Chinese again.
    const struct {
        const char* content;  // null: no file
        const char* name;
        const char* device;
        const char* prompt;
    } cases[] = {
        {R"({"file":"en_US"})", "en_US", "Dev Type:", "Please click [Calc] button to get calculate result!"},
        {R"({"file":"zh_CN"})", "zh_CN", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {R"({"file":"portuguese"})", "portuguese", "Tipo de equipamento:",
         "Por favor, clique no botão [Calcular] para calcular a taxa de transmissão!"},
        {R"({"file":"klingon"})", "klingon", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {"{}", "", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {R"({"file":7})", "", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {R"(["en_US"])", "", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {"{\"file\":\"en_", "", "设备类型：", "请点击[计算]按钮计算波特率!"},
        {nullptr, "", "设备类型：", "请点击[计算]按钮计算波特率!"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.content ? k.content : "no file");
        // A folder for each case, so that the last case really finds no language file instead of
        // the one written by the case before it.
        testkit::TempDir folder;
        if (k.content) {
            ASSERT_EQ(mkdir(folder.file("language").c_str(), 0755), 0);
            ASSERT_TRUE(testkit::WriteFile(folder.file("language/language.json"), k.content));
        }
        const std::string name = bittimer::ReadLanguageName(Q(folder.path()));
        EXPECT_EQ(name, k.name);
        bittimer::InstallTranslation(name);
        // The translator records the name it was asked for, whether or not there is a translation
        // for it: "klingon" is expected here although the two texts below are the Chinese ones.
        EXPECT_EQ(vm::Translator::language, k.name);
        EXPECT_EQ(Dlg("设备类型："), QString::fromUtf8(k.device));
        EXPECT_EQ(Obj("请点击[计算]按钮计算波特率!"), QString::fromUtf8(k.prompt));
        // Binding rules stay as they are in every language.
        EXPECT_EQ(Dlg("{bauddesired_, Trigger = Changed}"), "{bauddesired_, Trigger = Changed}");
    }
}

TEST_F(BitTimerAppTest, TranslationsLiveInTheResources) {
    // Existence is tested directly because a lost zh_CN file would not show in the texts: the
    // lookup would fall back to the Chinese source, which is the expected text anyway.
    for (const char* name : {"en_US", "zh_CN", "portuguese"})
        EXPECT_TRUE(QFile::exists(QString(":/translations/bittimer_%1.qm").arg(name))) << name;
    // English leaves the language's own name alone; Portuguese translates it.
    bittimer::InstallTranslation("en_US");
    EXPECT_EQ(Dlg("中文"), QString::fromUtf8("中文"));
    bittimer::InstallTranslation("portuguese");
    EXPECT_EQ(Dlg("中文"), QString::fromUtf8("Chinês"));
}

// The texts of the window and its view models in English and Portuguese,
// word for word; the English keeps its wording with its misspellings mended
// ("button", "recommend", "should").
TEST_F(BitTimerAppTest, TranslatedTexts) {
    // The hints are compared as one string, so line ends and indentation count: the sub-lines of
    // hint 4 begin with three spaces in English and four in Portuguese, and no newline follows the
    // last hint.
    const std::string englishHints =
        "1.BRP recommend use smaller value to make sure Tq is shorter;\n"
        "2.CANFD ABIT BRP should not greater than DBIT BRP;\n"
        "3.SJW recommend use bigger value as TSEG2;\n"
        "4.SMP recommend value range:75~87.5%;\n"
        "   baud>800kbps,recommend smp75%;\n"
        "   baud>500kbps,recommend smp80%;\n"
        "   baud<=500kbps,recommend smp87.5%;\n"
        "5.All nodes on same bus use same SMP is recommended;\n"
        "6.CANFD ABIT to DBIT should greater than 1/8;";
    const std::string portugueseHints =
        "1. BRP deve ser o menor possível para garantir que Tq seja o menor possível e reduzir erros;\n"
        "2. O CANFD recomenda o domínio de arbitragem BRP <= domínio de dados BRP;\n"
        "3. SJW deve ser o maior possível e tentar mantê-lo consistente com TSEG2 para melhorar a tolerância de "
        "largura de bits;\n"
        "4. Faixa recomendada de pontos de amostragem: 75~87,5%;\n"
        "    Quando a taxa de transmissão é >800kbps, o ponto de amostragem recomendado é 75%;\n"
        "    Quando a taxa de transmissão é >500kbps, o ponto de amostragem recomendado é 80%;\n"
        "    Quando a taxa de transmissão é inferior a 500kbps, o ponto de amostragem recomendado é de 87,5%;\n"
        "5. Deve ser assegurado que os pontos de amostragem de todos os nós no barramento sejam consistentes, e os "
        "pontos de amostragem do domínio de arbitragem CANFD e domínio de dados não precisam ser consistentes;\n"
        "6. A proporção do domínio de arbitragem CANFD para a taxa de transmissão do domínio de dados deve ser maior "
        "que 1/8;";
    // Qt looks texts up by context and source together, so each row names the context its text is
    // registered under. A text moved from the dialog class to a QObject call, or back, needs its
    // flag changed here and its entry moved in the translation files.
    const struct {
        bool dialog;  // context BitTimerDlg, else QObject
        const char* source;
        const char* english;
        const char* portuguese;
    } texts[] = {
        {true, "波特率计算器", "BitTimer", "Calculadora de taxa de transmissão"},
        {true, "设备类型：", "Dev Type:", "Tipo de equipamento:"},
        {true, "计算", "Calc", "Calcular"},
        {true, "输出结果：", "Result output:", "Resultado de saída:"},
        {true, "复制", "Copy", "Cópia de"},
        {true, "时钟：", "Clock:", "Relógio:"},
        {true, "波特率：", "Baud:", "Taxa de transmissão:"},
        {true, "允许误差：", "Diff:", "Erro permitido:"},
        {true, "同步跳转宽度：", "SJW:", "Largura do salto sincronizado:"},
        {true, "三次采样", "Triple sample", "Amostragem tripla"},
        {true, "CAN(FD)波特率推荐设置:", "CAN(FD) baud recommend settings:",
         "Configurações recomendadas da taxa de transmissão CAN(FD):"},
        {true, "中文", "中文", "Chinês"},
        {false, "CANFD 仲裁域", "CANFD Arbitration Field", "Domínio de Arbitragem CANFD"},
        {false, "CANFD 数据域", "CANFD Data Field", "Campo de dados CANFD"},
        {false, "请点击[计算]按钮计算波特率!", "Please click [Calc] button to get calculate result!",
         "Por favor, clique no botão [Calcular] para calcular a taxa de transmissão!"},
        {false, "CANFD数据域和仲裁域波特率[分频值(BRP)]不一致!",
         "CANFD data baud and arbitration baud must use same [BRP] value!",
         "A taxa de transmissão [valor de divisão de frequência (BRP)] do campo de dados CANFD e do campo de "
         "arbitragem são inconsistentes!"},
        {false, "CANFD数据域和仲裁域波特率[时钟]不一致!", "CANFD data baud and arbitration baud must use same [CLOCK] !",
         "Campo de dados CANFD e taxa de transmissão do campo de arbitragem [relógio] inconsistente!"},
    };
    // Portuguese is installed straight over English with no reset between, so the second pass also
    // shows that a new translation takes the place of the earlier one.
    for (const bool english : {true, false}) {
        bittimer::InstallTranslation(english ? "en_US" : "portuguese");
        for (const auto& t : texts) {
            const QString got = t.dialog ? Dlg(t.source) : Obj(t.source);
            EXPECT_EQ(got, QString::fromUtf8(english ? t.english : t.portuguese)) << t.source;
        }
        // The hints, as the view model gives them.
        BitTimerViewModel* model = BitTimerViewModel::Create();
        // The model is created after the translation is installed, anew in each pass. The test
        // therefore says nothing about a live model following a change of language.
        base::Value hints;
        EXPECT_TRUE(model->GetPropW("bit_timer_prompt_", hints));
        EXPECT_EQ(hints.Str(), english ? englishHints : portugueseHints);
        // Gives back the reference that came with Create, before the next pass makes its own
        // model.
        model->Unref();
    }
}

TEST_F(BitTimerAppTest, StyleSheetNamesTheStylesFolder) {
    ASSERT_EQ(mkdir(dir.file("styles").c_str(), 0755), 0);
    // Both upper-case placeholders must be replaced, not just the first, while the lower-case one
    // must survive: the match is case-sensitive.
    const std::string sheet = "A{image:url(%IMAGE_DIR%/a.png)} B{image:url(%IMAGE_DIR%/b.png)} %image_dir%";
    // The length 13 is given because the literal starts with a NUL, at which a plain conversion
    // would stop and yield nothing. It counts the NUL and the twelve characters of the C rule. The
    // expected sheet below ends before the NUL, so whatever follows one in the file is dropped.
    ASSERT_TRUE(testkit::WriteFile(dir.file("styles/styles.qss"), sheet + std::string("\0C{color:red}", 13)));
    const QString styles = Q(dir.path()) + "/styles";
    EXPECT_EQ(bittimer::LoadStyleSheet(Q(dir.path())),
              "A{image:url(" + styles + "/a.png)} B{image:url(" + styles + "/b.png)} %image_dir%");

    // Without a style sheet file the result is an empty sheet, not an error, so the program can
    // still start unstyled.
    testkit::TempDir empty;
    EXPECT_EQ(bittimer::LoadStyleSheet(Q(empty.path())), "");
}

TEST_F(BitTimerAppTest, ProgramFolderIsInjectable) {
    // The folder goes in with a trailing slash and must come out without one, as callers such as
    // the style sheet loader append "/styles" themselves.
    plat::SetProgramDirForTesting(dir.path() + "/");
    EXPECT_EQ(bittimer::ProgramFolder(), Q(dir.path()));
}

TEST_F(BitTimerAppTest, ProgramStartsFromItsFolderAndKeepsRunning) {
    RUN_ON_VIRTUAL_SCREEN("BITTIMER_START_ON_XVFB", "1280x1024x24");
    // Started from another folder, its window shows and it runs on: no
    // library or resource problem stops it before.
    const testkit::ShownRun run = testkit::RunUntilItsWindowShows(
        "cd / && QT_QPA_PLATFORM=xcb exec " + testkit::ShellQuote(testkit::BinDir() + "/bittimer/bittimer") + " 909 2>&1");
    // Starting from "/" makes sure that nothing is found merely through the current folder. The
    // exec puts the program in the shell's place, and 2>&1 sends its error messages into the
    // output printed here on failure.
    EXPECT_TRUE(run.shown) << run.output;
    EXPECT_TRUE(run.running) << run.output;
    // These are the words with which the dynamic linker reports a missing shared library.
    EXPECT_EQ(run.output.find("error while loading"), std::string::npos) << run.output;
    // The files are looked for beside the program because their absence would not stop it: a
    // missing style sheet or language file just gives an empty sheet or name.
    for (const char* file : {"styles/styles.qss", "styles/light_btn_close.png", "styles/light_btn_close_hover.png",
                             "styles/light_btn_close_pressed.png", "language/language.json"})
        EXPECT_TRUE(QFile::exists(QString::fromStdString(testkit::BinDir() + "/bittimer/") + file)) << file;
}

namespace {

// Texts that do not fit their widget.
std::vector<std::string> ClippedTexts(QWidget* root) {
    std::vector<std::string> clipped;
    // findChildren descends through all levels, so widgets inside the group boxes are covered too.
    // Labels and buttons, check boxes included, are measured; other kinds, such as combo boxes and
    // line edits, are passed over.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // A hidden widget has not been given its final size by the layout, so measuring it could
        // report text that nobody sees.
        if (!w->isVisible()) continue;
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w)) text = b->text();
        else continue;
        if (text.isEmpty()) continue;
        // Width must reach the full size hint, height just the minimum one. A label 90 wide with a
        // hint of 100 is reported; one 20 high with a hint of 24 and a minimum of 18 passes.
        if (w->width() < w->sizeHint().width() || w->height() < w->minimumSizeHint().height())
            clipped.push_back(w->objectName().toStdString() + ": " + text.toStdString());
    }
    return clipped;
}

}  // namespace

// The window as logstudio opens it, in each language, saved to the test folder.
TEST_F(BitTimerAppTest, Screenshot) {
    RUN_ON_VIRTUAL_SCREEN("BITTIMER_ON_XVFB", "1280x1024x24");
    plat::SetProgramDirForTesting(testkit::BinDir() + "/bittimer/");
    // The folder has to be set first, as both the sheet and the image paths inside it are derived
    // from it. The sheet must be in place before the windows are measured, since it can change
    // fonts and margins.
    qApp->setStyleSheet(bittimer::LoadStyleSheet(bittimer::ProgramFolder()));
    QCoreApplication::setApplicationVersion(bittimer::kVersion);
    std::vector<std::string> args = {"bittimer", "909"};
    // The pointers lead into the strings of args, which is declared first and lives to the end of
    // the test, so they stay valid for all dialogs below.
    std::vector<char*> argv = {args[0].data(), args[1].data()};
    CommandLine::Instance().Set(2, argv.data());
    for (const char* language : {"zh_CN", "en_US", "portuguese"}) {
        SCOPED_TRACE(language);
        // Installed before the dialog is built, so that its texts are looked up in this language
        // from the start.
        bittimer::InstallTranslation(language);
        BitTimerDlg dlg;
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, testkit::kHangBoundMs));
        // Bound, calculated and laid out for the CAN FD device of the command line.
        testkit::WaitUntilQt([&] {
            return dlg.Form()->groupBoxCANFDDATA->isVisible() && !dlg.Form()->lineEdit->text().isEmpty() &&
                   ClippedTexts(&dlg).empty();
        });
        // The outcome of the wait is not used. The group and the clipped texts are tested again
        // one by one, so that a timeout names the condition that failed and lists the texts
        // concerned.
        EXPECT_TRUE(dlg.Form()->groupBoxCANFDDATA->isVisible());
        EXPECT_EQ(ClippedTexts(&dlg), std::vector<std::string>());
        // Saving returns false when the picture cannot be written, for instance because the tests
        // folder is absent, and that fails the test as well.
        EXPECT_TRUE(dlg.grab().toImage().save(QString::fromStdString(testkit::BinDir() + "/../tests/bittimer-%1.png").arg(language)));
    }
    // A classic device: one group, with the "+1" and triple-sampling controls.
    BitTimerDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg, testkit::kHangBoundMs));
    // The dialog opens on the CAN FD device of the command line and is switched to row 0 while it
    // is showing, so the layout has to shrink. Portuguese, the last language of the loop, is still
    // installed.
    dlg.Form()->comboBox->setCurrentIndex(0);
    testkit::WaitUntilQt([&] {
        return !dlg.Form()->groupBoxCANFDDATA->isVisible() && dlg.Form()->checkBox->isVisible() &&
               ClippedTexts(&dlg).empty();
    });
    EXPECT_FALSE(dlg.Form()->groupBoxCANFDDATA->isVisible());
    EXPECT_TRUE(dlg.Form()->checkBox->isVisible());
    EXPECT_EQ(ClippedTexts(&dlg), std::vector<std::string>());
    EXPECT_TRUE(dlg.grab().toImage().save(QString::fromStdString(testkit::BinDir() + "/../tests/bittimer-classic.png")));
    // The style sheet belongs to the application object shared by all tests, so it is taken off
    // again.
    qApp->setStyleSheet(QString());
}
