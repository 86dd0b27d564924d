// Signal databases over DBC and A2L files: tree shapes, lookups, unloading and logging.
#include "SignalTestSupport.h"

#include "app/a2l/A2lDatabase.h"
#include "app/signals/VxA2lDatabase.h"
#include "app/signals/VxDbcDatabase.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "testkit/QtTestApp.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>
#include <set>
#include <sstream>

namespace {

std::string Sample(const std::string& relative) { return testkit::TestDataDir() + "/" + relative; }

QStringList Names(const QList<IVxSignalGroupPtr>& groups) {
    QStringList out;
    for (const auto& g : groups) out << g->name();
    return out;
}

QStringList Names(const QList<IVxSignalPtr>& list) {
    QStringList out;
    for (const auto& s : list) out << s->name();
    return out;
}

// The file is written into the caller's dir. The load is checked with EXPECT_TRUE because
// ASSERT_TRUE returns without a value and does not compile in a function that returns one; after a
// failed load the test goes on with the database as it is.
std::shared_ptr<VxA2lDatabase> LoadA2l(const testkit::TempDir& dir, const std::string& body) {
    testkit::WriteFile(dir.file("g.a2l"), sigtest::WrapA2lModule(body));
    auto db = std::make_shared<VxA2lDatabase>();
    EXPECT_TRUE(db->loadFromFile(QString::fromStdString(dir.file("g.a2l"))));
    return db;
}

// Catches the lines of the database's logging category.
struct LogCapture {
    // Static because qInstallMessageHandler takes a plain function pointer: the lambda below can
    // capture nothing and finds the lines of the living object through this pointer. One
    // LogCapture at a time is the rule, since a second one would redirect the pointer and leave it
    // null when it goes.
    static inline std::vector<std::pair<QtMsgType, QString>>* sink = nullptr;
    std::vector<std::pair<QtMsgType, QString>> lines;
    QtMessageHandler previous;
    LogCapture() {
        sink = &lines;
        // While installed, the handler keeps only messages of the category "VxDatabase.dll" and
        // passes nothing on to the previous handler, so other Qt messages are silent for that
        // time.
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            if (sink && QString::fromLatin1(context.category) == "VxDatabase.dll") sink->push_back({type, text});
        });
    }
    ~LogCapture() {
        qInstallMessageHandler(previous);
        sink = nullptr;
    }
};

TEST(VxDatabase, FileNameFromPath) {
    const struct {
        const char* path;
        const char* fileName;
    } cases[] = {{"C:\\data\\engine.a2l", "engine.a2l"}, {"engine.a2l", "engine.a2l"}, {"/a/b/c.dbc", "c.dbc"},
                 {"mixed\\dir/x.dbc", "x.dbc"}};
    // The cases write no files; the base load is expected to accept a bare path. The name starts
    // after the last separator of either kind, so "mixed\dir/x.dbc" gives "x.dbc", and a path
    // without a separator is the name itself.
    for (const auto& c : cases) {
        VxDatabase db("n", 0);
        EXPECT_TRUE(db.loadFromFile(c.path));
        EXPECT_EQ(db.path(), c.path);
        EXPECT_EQ(db.fileName(), c.fileName);
    }
}

TEST(VxDatabase, ResultTexts) {
    EXPECT_EQ(A2lResultText(4), "FILE_ACCESS");
    EXPECT_EQ(A2lResultText(9), "CONVERSION_ERR");
    EXPECT_EQ(A2lResultText(10), "UNKNOWN");
    EXPECT_EQ(DbcResultText(9), "invalid handle");
    EXPECT_EQ(DbcResultText(0x103), "invalid path");  // only the low 8 bits count
    // A code without a text of its own differs between the two: A2L answers the fixed word
    // UNKNOWN, DBC puts the number into the text. 0x103 above counts as 3.
    EXPECT_EQ(DbcResultText(10), "error code=10");
}

TEST(VxDbcDatabase, SmallFileTree) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("small.dbc"), sigtest::kSmallDbc);
    VxDbcDatabase db;
    EXPECT_EQ(db.type(), 16);
    EXPECT_TRUE(db.name().startsWith('{'));
    ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("small.dbc"))));
    EXPECT_EQ(Names(db.groupList()), (QStringList{"EngineData", "Empty", "Extended"}));
    EXPECT_TRUE(db.groupList()[1]->signalList().isEmpty());
    QStringList signalNames = Names(db.groupList()[0]->signalList());  // in sigbase's order
    signalNames.sort();
    EXPECT_EQ(signalNames, (QStringList{"Gear", "Speed"}));
    EXPECT_TRUE(db.signalList().isEmpty());
    EXPECT_EQ(db.groupList()[0]->comment(), "");
    const IVxSignalPtr gear = db.findSignal("EngineData.Gear");
    ASSERT_TRUE(gear);
    EXPECT_TRUE(db.containsSignal(gear.get()));
    EXPECT_TRUE(db.containsGroup(db.groupList()[2].get()));
    // Lookup needs the full name, message and signal joined by a dot; the bare signal name finds
    // nothing.
    EXPECT_FALSE(db.findSignal("Gear"));
}

// A DBC file whose reading is in doubt says why, with the file, as a configuration file opened
// does: a GBK comment whose bytes are UTF-8 too (状态), a UTF-8 file with a GBK word that is not
// UTF-8 (温度), a λ GBK reads as 位 alike (read as UTF-8). A file whose reading is sure says nothing.
TEST(VxDbcDatabase, ALoadWhoseReadingIsInDoubtSaysWhyWithTheFile) {
    testkit::TempDir dir;
    // Builds a file with one message and one signal in which only the unit and the comment vary.
    // The lines are fixed: VERSION is 1, BO_ 3, SG_ 4 with the unit, CM_ 6 with the comment. The
    // "6" expected in the case with the GBK word is that last line.
    const auto dbc = [](const std::string& unit, const std::string& comment) {
        return "VERSION \"\"\n\nBO_ 1 M: 8 Vector__XXX\n SG_ S : 0|8@1+ (1,0) [0|255] \"" + unit +
               "\" Vector__XXX\n\nCM_ SG_ 1 S \"" + comment + "\";\n";
    };
    const std::wstring gbk = L"CP936 (GBK)";
    struct Case {
        const char* what;
        std::string text;
        std::wstring why;  // empty: no box
    };
    const Case cases[] = {
        {"GBK that is UTF-8 too", dbc("", "\xD7\xB4\xCC\xAC"), FillPlaceholders(LoadLangString(4997), {L"1", L"1", gbk})},
        {"UTF-8 with a GBK word", dbc("\xE6\x91\x84\xE6\xB0\x8F\xE5\xBA\xA6", "\xE5\x86\xB7 \xCE\xC2\xB6\xC8"),
         FillPlaceholders(LoadLangString(4998), {L"6", gbk})},
        // Bytes UTF-8 reads plainly are UTF-8; the page that reads them as plainly is named.
        {"alike both ways", dbc("\xCE\xBB", ""), FillPlaceholders(LoadLangString(4999), {L"UTF-8", gbk, L"UTF-8"})},
        {"UTF-8 Chinese", dbc("\xE6\x91\x84\xE6\xB0\x8F\xE5\xBA\xA6", "\xE5\x86\xB7\xE5\x8D\xB4\xE6\xB6\xB2"), L""},
        {"ASCII", dbc("km/h", "speed"), L""},
    };
    for (const Case& c : cases) {
        // A fresh recorder for each case, installed before the load, so the boxes counted below
        // are those of this case alone.
        sigtest::RecordingBoxes boxes;
        testkit::WriteFile(dir.file("read.dbc"), c.text);
        VxDbcDatabase db;
        ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("read.dbc")))) << c.what;
        EXPECT_EQ(db.groupList().size(), 1) << c.what;
        if (c.why.empty()) {
            EXPECT_TRUE(boxes.shown.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 1u) << c.what;
        EXPECT_EQ(boxes.shown[0].first, MessageBoxCaption(MSG_KIND_WARNING)) << c.what;
        EXPECT_EQ(boxes.shown[0].second, plat::Utf8ToWide(dir.file("read.dbc")) + L"\n" + c.why) << c.what;
    }
}

TEST(VxDbcDatabase, SampleFilesGiveOneGroupPerMessage) {
    for (const char* file : {"dbc/tesla_can.dbc", "dbc/vw_mqb.dbc"}) {
        // Messages and their signal lines, counted from the text.
        std::vector<std::pair<std::string, int>> expected;
        // The expected tree is counted from the raw text, without the database library, so the
        // test compares two independent readings.
        std::istringstream in(testkit::ReadFile(Sample(file)));
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string first, id, name;
            words >> first;
            // The match is on the start of the raw line, with the space, so that longer keywords
            // such as BO_TX_BU_ are not counted as messages.
            if (line.rfind("BO_ ", 0) == 0) {
                words >> id >> name;
                // The stream cuts at blanks, so "BO_ 100 EngineData: 8 ECU" gives the name as
                // "EngineData:" and the colon is cut off here. With no colon in the word, find
                // returns npos and substr keeps all of it.
                expected.push_back({name.substr(0, name.find(':')), 0});
            } else if (first == "SG_" && !expected.empty()) {
                // Counts for the message read last. Comparing the first word lets the indented SG_
                // lines in and keeps lines such as "CM_ SG_ 100 Speed" out, whose first word is
                // CM_.
                ++expected.back().second;
            }
        }
        VxDbcDatabase db;
        ASSERT_TRUE(db.loadFromFile(QString::fromStdString(Sample(file)))) << file;
        ASSERT_EQ(db.groupList().size(), static_cast<int>(expected.size())) << file;
        for (int i = 0; i < db.groupList().size(); ++i) {
            EXPECT_EQ(db.groupList()[i]->name().toStdString(), expected[i].first) << file;
            EXPECT_EQ(db.groupList()[i]->signalList().size(), expected[i].second) << expected[i].first;
            EXPECT_TRUE(db.groupList()[i]->groupList().isEmpty());
        }
        EXPECT_TRUE(db.signalList().isEmpty());
    }
}

TEST(VxDbcDatabase, ReloadReleasesHandleAndInvalidates) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("small.dbc"), sigtest::kSmallDbc);
    const QString path = QString::fromStdString(dir.file("small.dbc"));
    VxDbcDatabase db;
    ASSERT_TRUE(db.loadFromFile(path));
    const SIGBASE_Handle first = db.handle();
    const IVxSignalPtr speed = db.findSignal("EngineData.Speed");
    const IVxSignalGroupPtr group = db.groupList()[0];
    ASSERT_TRUE(db.loadFromFile(path));
    // The handles have to differ for the next check to mean something: with a reused value the
    // count would be asked of the newly loaded file and succeed.
    EXPECT_NE(db.handle(), first);
    uint32_t count = 0;
    EXPECT_EQ(SIGBASE_GetMessageCount(first, &count), SIGBASE_BAD_HANDLE);  // released
    // The shared pointers keep the old objects alive past the reload, but those are cut off from
    // the database. After a reload a signal has to be looked up again to get a valid one.
    EXPECT_FALSE(speed->isValid());
    EXPECT_FALSE(group->isValid());
    EXPECT_TRUE(db.findSignal("EngineData.Speed")->isValid());
}

TEST(VxDbcDatabase, FailedLoadAndDestructionInvalidate) {
    IVxSignalPtr kept;
    {
        testkit::TempDir dir;
        testkit::WriteFile(dir.file("small.dbc"), sigtest::kSmallDbc);
        VxDbcDatabase db;
        ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("small.dbc"))));
        kept = db.findSignal("Extended.Mode");
        LogCapture log;
        EXPECT_FALSE(db.loadFromFile(QString::fromStdString(dir.file("missing.dbc"))));
        // A failed load does not keep the former content: the tree is empty and the file name is
        // already that of the file that could not be read.
        EXPECT_TRUE(db.groupList().isEmpty());
        EXPECT_EQ(db.fileName(), "missing.dbc");
        ASSERT_FALSE(log.lines.empty());
        EXPECT_EQ(log.lines.back().first, QtCriticalMsg);
        EXPECT_TRUE(log.lines.back().second.startsWith("Load dbc failed!")) << log.lines.back().second.toStdString();
        ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("small.dbc"))));
        // Taken anew from the second good load, so that the signal is one the database still holds
        // when the block ends and its destructor, not the failed load, has to invalidate it.
        kept = db.findSignal("Extended.Mode");
    }
    EXPECT_FALSE(kept->isValid());
    EXPECT_EQ(kept->unit(), "");
}

TEST(VxDbcDatabase, DuplicateSignalIsLoggedAsWarning) {
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("dup.dbc"), "VERSION \"\"\n\nBO_ 1 M: 8 Vector__XXX\n"
                                            " SG_ A : 0|8@1+ (1,0) [0|1] \"\" Vector__XXX\n"
                                            " SG_ A : 8|8@1+ (1,0) [0|1] \"\" Vector__XXX\n");
    LogCapture log;
    VxDbcDatabase db;
    db.loadFromFile(QString::fromStdString(dir.file("dup.dbc")));
    bool found = false;
    for (const auto& [type, text] : log.lines)
        if (type == QtWarningMsg && text == "Signal is not unique (dup.dbc, line 5)") found = true;
    EXPECT_TRUE(found) << (log.lines.empty() ? std::string("no lines") : log.lines.back().second.toStdString());
}

TEST(VxA2lDatabase, DemoFileTree) {
    VxA2lDatabase db;
    EXPECT_EQ(db.type(), 1);
    ASSERT_TRUE(db.loadFromFile(QString::fromStdString(Sample("a2l/ASAP2_Demo_V161.a2l"))));
    EXPECT_EQ(Names(db.groupList()), (QStringList{"Group_Type_All", "Group_Function_All"}));
    EXPECT_EQ(Names(db.groupList()[0]->groupList()),
              (QStringList{"Group_Type_Scalar", "Group_Type_Array", "Group_Type_Curve", "Group_Type_Map",
                           "Group_Type_Cuboid", "Group_Type_ASCII"}));
    EXPECT_EQ(Names(db.groupList()[1]->groupList()),
              (QStringList{"Group_Function_Virtual", "Group_Function_Monotony", "Group_Function_Computation",
                           "Group_Function_Bitmask"}));
    EXPECT_EQ(db.groupList()[0]->comment(), "contains all groups with special types");

    // Every signal of the file is placed: in a group, or else at the top level.
    std::set<QString> grouped;
    // A std::function because the lambda calls itself by name, which a lambda held by auto cannot
    // do. The set makes a signal listed in several groups count once.
    std::function<void(const IVxSignalGroupPtr&)> walk = [&](const IVxSignalGroupPtr& g) {
        for (const auto& s : g->signalList()) grouped.insert(s->name());
        for (const auto& c : g->groupList()) walk(c);
    };
    for (const auto& g : db.groupList()) walk(g);
    std::set<QString> top;
    for (const auto& s : db.signalList()) top.insert(s->name());
    EXPECT_FALSE(grouped.empty());
    EXPECT_FALSE(top.empty());
    for (const auto& node : db.a2lDatabase().signals()) {
        const QString name = QString::fromStdString(node->name);
        // A set counts 0 or 1, so a sum of 0 means the signal got lost; the next check refuses a
        // name found in both places.
        EXPECT_NE(grouped.count(name) + top.count(name), 0u) << node->name;
        EXPECT_FALSE(grouped.count(name) && top.count(name)) << node->name;
    }
}

TEST(VxA2lDatabase, GroupPlacementRules) {
    const std::string signal = sigtest::A2lMeasurement("S");
    // top is the expected top level, childrenOfA the groups under A. The second case shows that
    // ROOT is not needed. In the third, B comes before the group that names it and so stands both
    // at the top and under A, while in the second it comes after and stands only under A: file
    // order counts.
    const struct {
        const char* groups;
        QStringList top;
        QStringList childrenOfA;
    } cases[] = {
        {"/begin GROUP A \"\" ROOT /begin SUB_GROUP B /end SUB_GROUP /end GROUP\n/begin GROUP B \"\" /end GROUP",
         {"A"}, {"B"}},
        {"/begin GROUP A \"\" /begin SUB_GROUP B /end SUB_GROUP /end GROUP\n/begin GROUP B \"\" /end GROUP", {"A"}, {"B"}},
        {"/begin GROUP B \"\" /end GROUP\n/begin GROUP A \"\" /begin SUB_GROUP B /end SUB_GROUP /end GROUP",
         {"B", "A"}, {"B"}},
        // A SUB_GROUP chain back into itself ends.
        {"/begin GROUP A \"\" /begin SUB_GROUP B /end SUB_GROUP /end GROUP\n"
         "/begin GROUP B \"\" /begin SUB_GROUP A /end SUB_GROUP /end GROUP",
         {"A"}, {"B"}},
    };
    for (const auto& c : cases) {
        testkit::TempDir dir;
        auto db = LoadA2l(dir, signal + c.groups);
        EXPECT_EQ(Names(db->groupList()), c.top) << c.groups;
        IVxSignalGroupPtr a;
        for (const auto& g : db->groupList())
            if (g->name() == "A") a = g;
        ASSERT_TRUE(a) << c.groups;
        EXPECT_EQ(Names(a->groupList()), c.childrenOfA) << c.groups;
        EXPECT_EQ(Names(db->signalList()), QStringList{"S"});
    }
}

TEST(VxA2lDatabase, GroupSignalsWithComponents) {
    testkit::TempDir dir;
    // REF_CHARACTERISTIC names Unknown, which the module does not define; it is passed over and
    // the load still succeeds. Curve brings its components along: NO_AXIS_PTS_X and AXIS_PTS_X of
    // the layout RLC are stored axis data, FNC_VALUES are the values of the curve itself.
    auto db = LoadA2l(dir, "/begin RECORD_LAYOUT RLC NO_AXIS_PTS_X 1 UBYTE AXIS_PTS_X 2 UWORD INDEX_INCR DIRECT "
                           "FNC_VALUES 3 UWORD COLUMN_DIR DIRECT /end RECORD_LAYOUT\n"
                           "/begin CHARACTERISTIC Curve \"\" CURVE 0x200 RLC 0 NO_COMPU_METHOD 0 255 "
                           "/begin AXIS_DESCR STD_AXIS NO_INPUT_QUANTITY NO_COMPU_METHOD 4 0 10 /end AXIS_DESCR "
                           "/end CHARACTERISTIC\n" +
                               sigtest::A2lMeasurement("M1") + sigtest::A2lMeasurement("Free") +
                               "/begin GROUP G \"\" /begin REF_CHARACTERISTIC Unknown Curve /end REF_CHARACTERISTIC "
                               "/begin REF_MEASUREMENT M1 /end REF_MEASUREMENT /end GROUP");
    ASSERT_EQ(db->groupList().size(), 1);
    const QStringList names = Names(db->groupList()[0]->signalList());
    // The curve, its two stored axis components (not the function values), then M1.
    ASSERT_EQ(names.size(), 4) << names.join(",").toStdString();
    EXPECT_EQ(names.first(), "Curve");
    EXPECT_EQ(names.last(), "M1");
    for (const QString& n : names) EXPECT_FALSE(n.contains("FNC_VALUES")) << n.toStdString();
    EXPECT_EQ(Names(db->signalList()), QStringList{"Free"});
}

TEST(VxA2lDatabase, FailedLoadShowsResultThenGoodLoadBuilds) {
    sigtest::RecordingBoxes boxes;
    testkit::TempDir dir;
    VxA2lDatabase db;
    EXPECT_FALSE(db.loadFromFile(QString::fromStdString(dir.file("none.a2l"))));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, MessageBoxCaption(MSG_KIND_ERROR));  // the shared box, an error
    EXPECT_EQ(boxes.shown[0].second, L"FILE_ACCESS");
    EXPECT_TRUE(db.signalList().isEmpty());
    EXPECT_EQ(db.fileName(), "none.a2l");

    // The same object is used again, so a failed load must leave it able to load.
    testkit::WriteFile(dir.file("ok.a2l"), sigtest::WrapA2lModule(sigtest::A2lMeasurement("S")));
    ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("ok.a2l"))));
    EXPECT_EQ(Names(db.signalList()), QStringList{"S"});
}

// A load that read the file but not all it names says what it left out, with the line and
// the file, and how it read a line both ways of reading allow, and still builds the signals it
// read: the included file's objects are missing.
TEST(VxA2lDatabase, ALoadThatLeftAFileUnreadSaysWhichAndWhere) {
    sigtest::RecordingBoxes boxes;
    testkit::TempDir dir;
    testkit::WriteFile(dir.file("inc.a2l"),
                       sigtest::WrapA2lModule(sigtest::A2lMeasurement("S") + "/include \"more signals.a2l\"\n" +
                                              "/begin MEASUREMENT T \"C:\\tmp\\\" // see \"\n"
                                              "  UWORD NO_COMPU_METHOD 0 0 0 100 /end MEASUREMENT"));
    VxA2lDatabase db;
    ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("inc.a2l"))));
    EXPECT_EQ(Names(db.signalList()), (QStringList{"S", "T"}));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].first, MessageBoxCaption(MSG_KIND_WARNING));  // the shared box, a warning
    EXPECT_EQ(boxes.shown[0].second,
              LoadLangString(IDS_A2L_NOT_ALL_READ) + L"\n" +
                  FillPlaceholders(LoadLangString(IDS_A2L_INCLUDE_NOT_READ), {L"5", L"more signals.a2l"}) + L"\n" +
                  FillPlaceholders(LoadLangString(IDS_A2L_QUOTE_READ_AS_END), {L"6"}));
    // Runs only when LS_SHOTS_DIR is set and not empty. It loads the file once per language and
    // saves the box as a picture, such as a2l-notes-en_us.png.
    if (const char* shots = std::getenv("LS_SHOTS_DIR"); shots && *shots) {
        testkit::EnsureQtApp();
        for (const char* language : {"zh_cn", "en_us"}) {
            auto resource = std::make_shared<CLangResource>();
            ASSERT_TRUE(resource->Load(testkit::SourceDir() + "/app/files/language/" + language + ".xml"));
            // Has to be set before the load, since the text of the box is put together from the
            // current language resource during it.
            CLangResource::SetCurrent(resource);
            boxes.shown.clear();
            ASSERT_TRUE(db.loadFromFile(QString::fromStdString(dir.file("inc.a2l"))));
            // RecordingBoxes shows nothing, so a real box is created from the recorded text to
            // have a widget to grab.
            auto box = CQtMessageBoxHost::CreateBox(nullptr, L"", boxes.shown.at(0).second, MB_OK | MB_ICONWARNING);
            box->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(box->grab().save(QString("%1/a2l-notes-%2.png").arg(shots, language)));
        }
        CLangResource::SetCurrent(nullptr);
    }
}

}  // namespace
