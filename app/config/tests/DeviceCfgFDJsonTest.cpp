/*
 * Exercises the JSON form of the CAN FD device configurations: factory documents against golden
 * files, members per model, round trips, refused input, reset, keyed items and transfers. A
 * typical test builds a CDeviceCfgFDJson for a model index, changes it through setters, writes it
 * with ToJson and reads the text into a second object for comparison. The fixture supplies the
 * shared state: a temporary program directory and a fake device manager. The connection kind set
 * on that fake decides both whether a password is written and which calls an upload makes, so it
 * has to be set before the document is written or the transfer starts.
 */
#include "app/config/DeviceCfgFDJson.h"

#include "foundation/Md5.h"
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgFamilies.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/JsonParseLock.h"
#include "app/config/tests/CANFDLargeConfig.h"
#include "platform/CodePage.h"
#include "platform/ProgramDir.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"
#include "ConfigTestSupport.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// LS_UPDATE_GOLDEN=1 rewrites the golden documents and the shipped default
// files from the code instead of comparing with them.
bool UpdatingGolden() {
    const char* v = std::getenv("LS_UPDATE_GOLDEN");
    // Unset, empty and exactly "0" mean compare; other values, "1" as well as "false", rewrite the
    // files.
    return v && *v && std::string(v) != "0";
}

std::string FdDoc(CDeviceCfgFDJson& cfg, CANFDDocForm form = CANFDDocForm::Device) {
    std::string text;
    // ASSERT macros need a void function, so a failed write is recorded here and the text still
    // goes back to the caller.
    EXPECT_EQ(cfg.ToJson(text, form), 1);
    return text;
}

JsonDocPtr Parse(const std::string& text) {
    JsonDocPtr doc = ParseJsonLocked(text);
    // A parse failure is recorded but the null document is still returned, which is why callers
    // such as the golden and per-model tests assert on the pointer before going on.
    EXPECT_TRUE(doc) << text;
    return doc;
}

std::vector<std::string> MemberNames(const cJSON* obj) {
    std::vector<std::string> names;
    // A null object yields an empty list, so lookups can be nested without checks: a missing "NIC"
    // then shows up as a mismatch of names instead of a crash. Array elements have no key and are
    // listed as empty names.
    for (const cJSON* c = obj ? obj->child : nullptr; c; c = c->next) names.push_back(c->string ? c->string : "");
    return names;
}

// Every path of the document in document order, one per line, as "/a/b/0".
void Walk(const cJSON* item, const std::string& prefix, std::string& out) {
    int i = 0;
    for (const cJSON* c = item->child; c; c = c->next, ++i) {
        // Objects contribute the member name and arrays the position: {"a":[5,{"b":1}]} gives /a,
        // /a/0, /a/1 and /a/1/b.
        const std::string path = prefix + "/" + (cJSON_IsObject(item) ? std::string(c->string) : std::to_string(i));
        // The path is added before descending, so a parent precedes its children. The Python and
        // jq listings have to use the same order, as the results are compared as whole texts.
        out += path + "\n";
        Walk(c, path, out);
    }
}

// Gives each test its own program directory and fake manager. TearDown runs while the members
// still exist, so the program directory setting is replaced before dir is destroyed.
class DeviceCfgFDJsonTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetProgramDirForTesting(dir.path()); }
    void TearDown() override { plat::SetProgramDirForTesting(""); }
    // Takes effect for documents written and transfers started afterwards, also on configurations
    // that already exist.
    void Connect(int kind) { fake.device.ConnKind = kind; }

    testkit::TempDir dir;
    testkit::FakeDeviceManager fake;  // USB current, as before any device is chosen
    // Members are destroyed in reverse order of declaration, so scoped, which was given the
    // address of fake, goes before the object it points to.
    testkit::ScopedDeviceMgr scoped{&fake};
};

// Golden documents ------------------------------------------------------------------------------

struct GoldenCase {
    // One factory document: the model index, the form to write it in and the file name that is
    // appended to kGoldenDir.
    int index;
    CANFDDocForm form;
    const char* file;
};
// Index 16 is held in both forms, which pins the difference between them; the other models are
// held in the file form only.
const GoldenCase kGolden[] = {
    {16, CANFDDocForm::File, "fd16_file.json"},
    {16, CANFDDocForm::Device, "fd16_device.json"},
    {19, CANFDDocForm::File, "fd19_file.json"},
    {23, CANFDDocForm::File, "fd23_file.json"},
    {24, CANFDDocForm::File, "fd24_file.json"},
};

TEST_F(DeviceCfgFDJsonTest, FactoryDocumentsMatchTheGoldenDocuments) {
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.file);
        CDeviceCfgFDJson cfg(c.index);
        const std::string text = FdDoc(cfg, c.form);
        const std::string path = kGoldenDir + c.file;
        // In update mode the file takes the new text and the comparison is skipped, so such a run
        // shows only that the files could be written.
        if (UpdatingGolden()) {
            ASSERT_TRUE(testkit::WriteFile(path, text));
            continue;
        }
        EXPECT_EQ(text, testkit::ReadFile(path));
    }
}

// Works on the stored files, not on freshly written text, and needs both python and jq on the
// machine. Three independent parsers have to list the same paths in the same order. A member name
// written twice would show here, because cJSON keeps both entries while a Python dict keeps one.
TEST_F(DeviceCfgFDJsonTest, GoldenDocumentsReadTheSameInPythonAndJq) {
    ASSERT_EQ(testkit::RunCommand("command -v jq").exitCode, 0) << "jq is missing: scripts/setup.sh installs it";
    // The same walk as Walk above: the path is printed before descending, enumerate supplies the
    // array positions and scalars have no children. The root gets no line.
    const std::string py =
        "import json,sys\n"
        "def walk(o,p):\n"
        "  items = o.items() if isinstance(o,dict) else enumerate(o) if isinstance(o,list) else []\n"
        "  for k,v in items:\n"
        "    q = p + '/' + str(k); print(q); walk(v,q)\n"
        "walk(json.load(open(sys.argv[1],'rb')),'')\n";
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.file);
        const std::string path = kGoldenDir + c.file;
        JsonDocPtr doc = Parse(testkit::ReadFile(path));
        ASSERT_TRUE(doc);
        std::string ours;
        Walk(doc.get(), "", ours);
        const auto python = testkit::RunPython(py, {path});
        EXPECT_EQ(python.exitCode, 0);
        EXPECT_EQ(python.out, ours);
        // paths gives each path as an array of keys and positions; tostring turns the positions
        // into text for join, so ["CAN","CAN0"] becomes /CAN/CAN0. Raw output leaves off the JSON
        // quotes.
        const auto jq = testkit::RunJq("paths | map(tostring) | \"/\" + join(\"/\")", path, testkit::JqOutput::Raw);
        EXPECT_EQ(jq.exitCode, 0);
        EXPECT_EQ(jq.out, ours);
    }
}

TEST_F(DeviceCfgFDJsonTest, PasswordIsTheUpperCaseDigestOfTheDefaultPasswordOverUsbOnly) {
    // The expected digest comes from md5sum, not from the program's own Md5 code. printf adds no
    // newline, which would change the digest; cut keeps the 32 hex digits and tr makes them upper
    // case.
    const auto md5 = testkit::RunCommand("printf %s 64029 | md5sum | cut -c1-32 | tr a-f A-F");
    ASSERT_EQ(md5.exitCode, 0);
    CDeviceCfgFDJson cfg(19);
    JsonDocPtr usb = Parse(FdDoc(cfg));
    ASSERT_TRUE(usb);
    EXPECT_EQ(MemberNames(usb.get()).front(), "Password");
    // The command's output ends in a newline, so one is added to the member before comparing.
    EXPECT_EQ(JsonGetString(cJSON_GetObjectItemCaseSensitive(usb.get(), "Password")) + "\n", md5.out);
    // The same cfg is written again after only the connection kind has changed, so the password is
    // decided at each write and not when the model is built. DevName then moves to the front.
    for (int kind : {DevConnTervixFdNet, DevConnCloud}) {
        Connect(kind);
        JsonDocPtr other = Parse(FdDoc(cfg));
        ASSERT_TRUE(other);
        EXPECT_EQ(MemberNames(other.get()).front(), "DevName") << kind;
    }
}

// Model-dependent members ------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, EachModelWritesItsOwnMembers) {
    // The order counts, as the lists are compared element by element.
    const std::vector<std::string> full = {"Password", "DevName", "DevType", "CAN", "Filter", "NIC", "Forwarder",
                                           "Cloud", "Mqtt", "Recorder", "RecordMode", "GPS", "Buzzer", "Trigger",
                                           "DBC", "LIN", "FileTransfer", "UDS", "Cascade"};
    // The full list without Trigger, DBC and Cascade.
    const std::vector<std::string> reduced = {"Password", "DevName", "DevType", "CAN", "Filter", "NIC",
                                              "Forwarder", "Cloud", "Mqtt", "Recorder", "RecordMode", "GPS",
                                              "Buzzer", "LIN", "FileTransfer", "UDS"};
    const std::vector<std::string> nicFull = {"GenNIC", "CarNIC", "DNS", "WiFiNIC", "WiFiModule", "Mobile"};
    // The expectations for one model: CAN channels, entries in Recorder/Eth, and the exact
    // interface names under NIC in document order.
    struct Case {
        int index;
        int channels;
        int eth;
        std::vector<std::string> nic;
    };
    const Case cases[] = {
        {15, 4, 2, nicFull},  {16, 4, 2, {"GenNIC", "CarNIC", "DNS"}},
        {17, 6, 2, nicFull},  {18, 8, 2, nicFull},
        {19, 8, 6, nicFull},  {20, 12, 6, nicFull},
        {21, 24, 2, nicFull}, {22, 2, 0, {"Mobile"}},
        {23, 2, 0, {"Mobile"}}, {24, 2, 0, {"DNS", "WiFiNIC", "WiFiModule"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CDeviceCfgFDJson cfg(c.index);
        JsonDocPtr doc = Parse(FdDoc(cfg, CANFDDocForm::File));
        ASSERT_TRUE(doc);
        // Marks the models 22 to 24, which write the reduced member list. It says nothing about
        // the connection, which stays USB for every case here.
        const bool usb = c.index >= 22;
        EXPECT_EQ(MemberNames(doc.get()), usb ? reduced : full);
        EXPECT_EQ(MemberNames(cJSON_GetObjectItemCaseSensitive(doc.get(), "NIC")), c.nic);
        const cJSON* can = cJSON_GetObjectItemCaseSensitive(doc.get(), "CAN");
        std::vector<std::string> canNames;
        for (int i = 0; i < c.channels; ++i) canNames.push_back("CAN" + std::to_string(i));
        // LowPower sits in the CAN object after the channels: model 22 with 2 channels has CAN0,
        // CAN1, LowPower.
        canNames.push_back("LowPower");
        EXPECT_EQ(MemberNames(can), canNames);
        EXPECT_EQ(cJSON_HasObjectItem(cJSON_GetObjectItemCaseSensitive(can, "CAN0"), "BusRatio"), !usb);
        const cJSON* cloud = cJSON_GetObjectItemCaseSensitive(doc.get(), "Cloud");
        EXPECT_EQ(cJSON_HasObjectItem(cloud, "EthName"), !usb);
        const cJSON* rec = cJSON_GetObjectItemCaseSensitive(doc.get(), "Recorder");
        EXPECT_EQ(cJSON_HasObjectItem(rec, "Video"), !usb);
        // cJSON reports size 0 for a null item too, so an expected 0 holds whether the array is
        // empty or absent. The DBC check below relies on the same, since the reduced models have
        // no such member.
        EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItemCaseSensitive(rec, "Eth")), c.eth);
        const cJSON* dbc = cJSON_GetObjectItemCaseSensitive(doc.get(), "DBC");
        EXPECT_EQ(cJSON_GetArraySize(dbc), usb ? 0 : c.channels);
    }
}

TEST_F(DeviceCfgFDJsonTest, DeviceTypeCodeComesFromTheModelTableAndStays) {
    CDeviceCfgFDJson cfg(19);
    CANFDDeviceCfg head;
    cfg.GetDevInfo(&head, nullptr);
    // Writing changes the model: DevType is -1 on a new configuration, and the first ToJson looks
    // up the code, 114 for index 19, and keeps it. That is why the head is read both before and
    // after the write.
    EXPECT_EQ(head.DevType, -1);
    JsonDocPtr doc = Parse(FdDoc(cfg));
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(doc.get(), "DevType")->valuedouble, 114);
    cfg.GetDevInfo(&head, nullptr);
    EXPECT_EQ(head.DevType, 114);

    // A document without DevType leaves it 0 and the next write puts the code back.
    ASSERT_EQ(cfg.FromJson(R"({"DevName": ""})"), 1);
    cfg.GetDevInfo(&head, nullptr);
    EXPECT_EQ(head.DevType, 0);
    EXPECT_EQ(head.DevName, "");
    doc = Parse(FdDoc(cfg));
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(doc.get(), "DevType")->valuedouble, 114);
}

TEST_F(DeviceCfgFDJsonTest, FileFormHasNoMacDeviceFormHasIt) {
    CDeviceCfgFDJson cfg(16);
    CANFDNicCfg nic;
    // The record is fetched first so that SetNic changes nothing but the MAC. Selector 1 is the
    // interface written as GenNIC.
    cfg.GetNic(1, &nic);
    nic.MAC = "00:11:22:33:44:55";
    ASSERT_EQ(cfg.SetNic(1, &nic), 1);
    const std::string path = dir.file("pb1.json");
    ASSERT_TRUE(cfg.SaveToFile(PathFromNative(path)));
    // Searches the whole text, so no interface of the file form may have the member.
    EXPECT_EQ(testkit::ReadFile(path).find("\"MAC\""), std::string::npos);
    ASSERT_EQ(cfg.DownloadToDevice(0), 1);
    // The count is asserted before the first image is used; the fake keeps what DownloadToDevice
    // handed over.
    ASSERT_EQ(fake.writtenImages.size(), 1u);
    JsonDocPtr sent = Parse(fake.writtenImages[0]);
    const cJSON* nicObj = cJSON_GetObjectItemCaseSensitive(sent.get(), "NIC");
    EXPECT_EQ(JsonGetString(cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(nicObj, "GenNIC"), "MAC")),
              "00:11:22:33:44:55");
    // The device form has the member for CarNIC as well, although the test set no address there.
    EXPECT_TRUE(cJSON_HasObjectItem(cJSON_GetObjectItemCaseSensitive(nicObj, "CarNIC"), "MAC"));
    // Loading the file form empties the MAC addresses it does not carry.
    ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(path)));
    cfg.GetNic(1, &nic);
    EXPECT_EQ(nic.MAC, "");
}

// Round trips --------------------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, WriteReadWriteIsStableForEveryModel) {
    // Two objects with factory values are used, so this pins that reading and writing again
    // settles on the same text. Values away from the defaults are covered by the largest-document
    // test.
    for (int index = 15; index <= 24; ++index) {
        SCOPED_TRACE(index);
        CDeviceCfgFDJson cfg(index);
        const std::string first = FdDoc(cfg);
        CDeviceCfgFDJson back(index);
        ASSERT_EQ(back.FromJson(first), 1);
        EXPECT_EQ(FdDoc(back), first);
    }
}

TEST_F(DeviceCfgFDJsonTest, AllOnesInUnsignedFieldsSurvive) {
    CDeviceCfgFDJson cfg(15);
    CANFDCloudCfg cloud;
    cfg.GetCloud(&cloud);
    // All bits set is already the factory value of UpEnable, so this field needs no setter before
    // the write.
    EXPECT_EQ(cloud.UpEnable, 0xFFFFFFFFu);
    CANFDLowPowerCfg lp{1, 5000, 0xFFFFFFFFu};
    cfg.SetLowPower(&lp);
    CANFDTriggerCfg t;
    t.Event.Type = TrgEventPowerOnTimer;
    t.Event.Timing = 0xFFFFFFFFu;
    cfg.SetTrigger({t});
    const std::string text = FdDoc(cfg);
    // Written through a signed 32-bit integer the same bits would read -1. The tab after the colon
    // is cJSON's formatted output.
    EXPECT_NE(text.find("\"UpEnable\":\t4294967295"), std::string::npos);

    CDeviceCfgFDJson back(15);
    ASSERT_EQ(back.FromJson(text), 1);
    back.GetCloud(&cloud);
    EXPECT_EQ(cloud.UpEnable, 0xFFFFFFFFu);
    // Starts as a new record, so the equality below shows that the values came from the document.
    CANFDLowPowerCfg lpBack;
    back.GetLowPower(&lpBack);
    EXPECT_EQ(lpBack, lp);
    std::vector<CANFDTriggerCfg> triggers;
    back.GetTrigger(triggers);
    ASSERT_EQ(triggers.size(), 1u);
    EXPECT_EQ(triggers[0].Event.Timing, 0xFFFFFFFFu);
}

TEST_F(DeviceCfgFDJsonTest, LegacyCodePageTextPassesByteForByte) {
    // GBK text, the last character with a backslash as its trail byte.
    const std::string name = "\xC9\xE8\xB1\xB8\x95\x5C";
    CDeviceCfgFDJson cfg(15);
    CANFDDeviceCfg head{0, name};
    cfg.SetDevInfo(&head, 0);
    const std::string text = FdDoc(cfg);
    // Only the first two characters, four bytes, are looked for in the text. The last character
    // ends in 5C, the JSON escape byte, and is checked through the read below instead.
    EXPECT_NE(text.find("\xC9\xE8\xB1\xB8"), std::string::npos);  // not escaped
    CDeviceCfgFDJson back(15);
    ASSERT_EQ(back.FromJson(text), 1);
    back.GetDevInfo(&head, nullptr);
    EXPECT_EQ(head.DevName, name);
}

// A GBK document another tool or an editor wrote holds its texts as they are: a character whose
// second byte is a backslash (誠 is D5 5C) stands unescaped before the closing quote, and is that
// character, not the escape of the quote. Such a file is a configuration of its model and loads.
TEST_F(DeviceCfgFDJsonTest, AGbkDocumentWithACharacterEndingInABackslashLoads) {
    const std::string cheng = plat::WideToLegacy(L"誠");
    // Confirms the premise of the cases: the conversion really yields a second byte of 5C.
    ASSERT_EQ(cheng, "\xD5\x5C");
    struct Case {
        const char* what;
        std::string name;  // as the file holds it
    };
    const Case cases[] = {
        {"at the end of the text", plat::WideToLegacy(L"设备") + cheng},
        {"alone", cheng},
        {"before another character", cheng + plat::WideToLegacy(L"信车")},
        {"twice", cheng + cheng},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("gbk.json");
        // The document is put together by hand so that the name's bytes go in unescaped; ToJson is
        // not involved. In the first case the file holds D5 5C 22, and 5C 22 must not be taken as
        // an escaped quote, or the text would run on past its end.
        ASSERT_TRUE(testkit::WriteFile(path, "{\n\t\"DevName\":\t\"" + c.name + "\",\n\t\"DevType\":\t107,\n"
                                             "\t\"Buzzer\":\t{\n\t\t\"Enable\":\t1\n\t}\n}"));
        // Detection reads the same bytes on its own and has to get past the name to DevType, whose
        // code 107 belongs to index 15.
        EXPECT_EQ(DetectConfigFileType(PathFromNative(path)), 15);
        CDeviceCfgFDJson cfg(15);
        ASSERT_TRUE(cfg.LoadFromFile(PathFromNative(path)));
        CANFDDeviceCfg head{};
        cfg.GetDevInfo(&head, nullptr);
        EXPECT_EQ(head.DevName, c.name);
        EXPECT_EQ(head.DevType, 107);
    }
}

// Fills a model through the shared helper and compares both the text and the records. Equal texts
// alone would also result if the writer left a value out both times, so triggers, record mode,
// filter and periodic sending are compared with the model that was filled.
TEST_F(DeviceCfgFDJsonTest, LargestDocumentWritesAndReadsBack) {
    CDeviceCfgFDJson cfg(canfd_large::kIndex);
    canfd_large::Fill(cfg);
    const std::string text = FdDoc(cfg);
    CDeviceCfgFDJson back(canfd_large::kIndex);
    ASSERT_EQ(back.FromJson(text), 1);
    EXPECT_EQ(FdDoc(back), text);

    std::vector<CANFDTriggerCfg> want, got;
    cfg.GetTrigger(want);
    back.GetTrigger(got);
    EXPECT_EQ(got, want);
    CANFDRecordModeCfg rmWant, rmGot;
    cfg.GetRecordMode(&rmWant);
    back.GetRecordMode(&rmGot);
    EXPECT_EQ(rmGot, rmWant);
    CANFDFilterCfg fWant, fGot;
    cfg.GetFilter(&fWant);
    back.GetFilter(&fGot);
    EXPECT_EQ(fGot, fWant);
    for (unsigned ch = 0; ch < 24; ++ch) {
        CANFDPeriodSendCfg a, b;
        cfg.GetCanPSend(ch, &a);
        back.GetCanPSend(ch, &b);
        EXPECT_EQ(b, a) << ch;
    }
}

// Mended faults ------------------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, TextThatIsNotAConfigurationKeepsTheConfiguration) {
    CDeviceCfgFDJson cfg(15);
    CANFDDeviceCfg head{107, "keep"};
    cfg.SetDevInfo(&head, 1);
    // The whole document serves as the snapshot: a single field taken over from a refused text
    // would change it.
    const std::string before = FdDoc(cfg);
    const std::string path = dir.file("broken.json");
    const std::string notConfigurations[] = {
        // Not JSON, or not an object.
        "{\"DevName\": \"x\"", "not json", "[1,2]", "", "{\"DevName\": \"dev\", \"CAN\": {",
        // Objects without one member of the family.
        "{}", R"({"hello": 1})", R"({"devname": "case matters", "can": {}})", R"({"GEN": {"DevName": "ini"}})",
    };
    for (const std::string& text : notConfigurations) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(testkit::WriteFile(path, text));
        // Each text goes in by three ways, file, string and device upload, and the snapshot has to
        // hold after each of them.
        EXPECT_FALSE(cfg.LoadFromFile(PathFromNative(path)));
        EXPECT_EQ(cfg.FromJson(text), 0);
        EXPECT_EQ(FdDoc(cfg), before);
        // A device that answers with such an image leaves the model alone too.
        fake.deviceImage = text;
        EXPECT_EQ(cfg.UploadFromDevice(0), 0);
        EXPECT_EQ(FdDoc(cfg), before);
    }
    // A file that does not exist is refused in the same way as one with unusable content.
    EXPECT_FALSE(cfg.LoadFromFile(PathFromNative(dir.file("missing.json"))));
    EXPECT_EQ(FdDoc(cfg), before);

    // One member of the family is enough.
    ASSERT_TRUE(testkit::WriteFile(path, R"({"Buzzer": {"Enable": 1}})"));
    EXPECT_TRUE(cfg.LoadFromFile(PathFromNative(path)));
    // This accepted load comes last because it replaces the configuration that the snapshot
    // describes.
    EXPECT_EQ(cfg.GetBuzzer(), 1);
}

TEST_F(DeviceCfgFDJsonTest, SaveReportsAFailedWrite) {
    CDeviceCfgFDJson cfg(17);
    // The parent folders do not exist, so the file cannot be created and both ways of saving have
    // to return false.
    EXPECT_FALSE(cfg.SaveToFile(PathFromNative(dir.file("no/such/folder/cfg.json"))));
    EXPECT_FALSE(cfg.ExportDeviceFile(PathFromNative(dir.file("no/such/folder/cfg.json"))));
    const std::string path = dir.file("cfg.json");
    // Existing content makes the next save a replacement; nothing of "old" may remain.
    ASSERT_TRUE(testkit::WriteFile(path, "old"));
    ASSERT_TRUE(cfg.SaveToFile(PathFromNative(path)));
    EXPECT_EQ(testkit::ReadFile(path), FdDoc(cfg, CANFDDocForm::File));
    // Nothing but the file itself is left in the folder.
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
    // The count is taken after the failed saves as well as the good one, so a temporary file left
    // by any of them would make it 2.
    EXPECT_EQ(entries, 1);
}

TEST_F(DeviceCfgFDJsonTest, RuleKeepsEveryCriterionWithoutTheErrorCriterion) {
    CDeviceCfgFDJson cfg(15);
    // Rule0 has no Err member and Rule1 has one. The document is read, written and read again
    // before checking, so both the reader and the writer have to keep the criteria.
    const std::string doc =
        R"({"Filter": {"Enable": 1, "Whitelist": 1, "Rules": {"Rule0": {"Chn": 1, "Ext": 1, "Len": 8,
            "BeginID": 256, "EndID": 511, "FilterData": [1], "MaskData": [255]},
            "Rule1": {"Err": 1, "Chn": 0, "Len": 8}}}})";
    ASSERT_EQ(cfg.FromJson(doc), 1);
    CDeviceCfgFDJson again(15);
    ASSERT_EQ(again.FromJson(FdDoc(cfg)), 1);
    CANFDFilterCfg f;
    again.GetFilter(&f);
    ASSERT_EQ(f.Rules.size(), 2u);
    // Criteria is a bit mask of what the rule tests: BeginID with EndID gives RuleIdRange,
    // FilterData with MaskData gives RuleData. The one-element array gives a FilterDataCount of 1.
    EXPECT_EQ(f.Rules[0].Criteria, RuleChn | RuleExt | RuleLen | RuleIdRange | RuleData);
    EXPECT_EQ(f.Rules[0].BeginID, 256);
    EXPECT_EQ(f.Rules[0].EndID, 511);
    EXPECT_EQ(f.Rules[0].FilterDataCount, 1);
    // Chn is 0 in Rule1 and still sets RuleChn, so zero is a channel to match and not a missing
    // criterion.
    EXPECT_EQ(f.Rules[1].Criteria, RuleErr | RuleChn | RuleLen);
}

TEST_F(DeviceCfgFDJsonTest, FractionalUartStopBitSurvives) {
    CDeviceCfgFDJson cfg(15);
    std::vector<CANFDLinChannelCfg> lin;
    // List items pass a pointer to the vector itself, and the size is that of the vector object,
    // not of its elements.
    ASSERT_EQ(cfg.GetParam(IDeviceCfg::ParamLinList, &lin, sizeof(lin)), 1);
    ASSERT_EQ(lin.size(), 4u);
    // 1.5 has an exact binary form, so the lists can be compared with == after the trip through
    // text. Reading it as an integer would lose the half.
    lin[1].UartStopBit = 1.5;
    ASSERT_EQ(cfg.SetParam(IDeviceCfg::ParamLinList, &lin, sizeof(lin)), 1);
    CDeviceCfgFDJson back(15);
    ASSERT_EQ(back.FromJson(FdDoc(cfg)), 1);
    std::vector<CANFDLinChannelCfg> got;
    back.GetParam(IDeviceCfg::ParamLinList, &got, sizeof(got));
    EXPECT_EQ(got, lin);
}

TEST_F(DeviceCfgFDJsonTest, FtpAccountReadFromADocumentIsWrittenAgain) {
    CDeviceCfgFDJson cfg(15);
    FtpAccountCfg acc{1, "user", 1, "secret"};
    cfg.SetFtpAccount(&acc);
    CDeviceCfgFDJson back(15);
    ASSERT_EQ(back.FromJson(FdDoc(cfg)), 1);
    // back received its account from the document alone, so an equal text shows that the reader
    // restores all the writer needs to repeat it.
    const std::string second = FdDoc(back);
    EXPECT_EQ(second, FdDoc(cfg));
    // Without the members the device's default account applies, flags clear.
    ASSERT_EQ(back.FromJson(R"({"Recorder": {}})"), 1);
    back.GetFtpAccount(&acc);
    EXPECT_EQ(acc.User, "vorpa");
    EXPECT_EQ(acc.Pw, "vorpa");
    EXPECT_EQ(acc.UserSet, 0);
    EXPECT_EQ(acc.PwSet, 0);
}

// Reset and the records that survive it -------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, ResetAndReadLeaveTheSurvivingRecordsAlone) {
    // Sets values in records that survive a reset and in some that do not, then runs the same
    // checks after ResetToDefaults and after reading a nearly empty document.
    CDeviceCfgFDJson cfg(19);
    CANFDMqttCfg mqtt;
    mqtt.Enable = 1;
    mqtt.Password = "pw";
    cfg.SetMqtt(&mqtt);
    CANFDLowPowerCfg lp{1, 77, 3};
    cfg.SetLowPower(&lp);
    // Mixes both kinds in one record: Signal is expected to survive, while UART.Format and
    // FileCycle go back to their defaults.
    CANFDRecorderCfg rec;
    cfg.GetRecorder(&rec);
    rec.UART.Format = "TXT";
    rec.Signal = {1, 20};
    rec.FileCycle = 1;
    cfg.SetRecorder(&rec);
    cfg.SetGpsExtra1(5);
    cfg.SetGpsExtra2(6);
    CANFDUdsCfg uds;
    uds.VINCode = "VIN";
    cfg.SetUds(uds);
    CANFDDirNamingCfg dn{1, {1, 0, 0, 0, 0}, {}};
    cfg.SetParam(IDeviceCfg::ParamDirInfo, &dn, sizeof(dn));
    CANFDFtpOptions fo{2, 1, 1, 1, 1, 1};
    cfg.SetParam(IDeviceCfg::ParamFtpMode, &fo, sizeof(fo));
    CANFDCloudCfg cloud;
    cfg.GetCloud(&cloud);
    cloud.Enable = 1;
    cfg.SetCloud(&cloud);

    // Captures by reference, so each run compares with the records filled in above. The step name
    // appears in a failure message because the same checks run twice.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        CANFDMqttCfg m;
        cfg.GetMqtt(&m);
        EXPECT_EQ(m, mqtt);
        CANFDLowPowerCfg l;
        cfg.GetLowPower(&l);
        EXPECT_EQ(l, lp);
        CANFDRecorderCfg r;
        cfg.GetRecorder(&r);
        // The UART block is not among them: reset writes it as the recorder page does.
        EXPECT_EQ(r.UART.Format, "CSV");
        EXPECT_EQ(r.Signal, (CANFDSignalStorageCfg{1, 20}));
        // FileCycle was set to 1; finding 360 shows that the recorder was reset around the
        // surviving Signal record.
        EXPECT_EQ(r.FileCycle, 360);
        EXPECT_EQ(cfg.GetGpsExtra1(), 5);
        EXPECT_EQ(cfg.GetGpsExtra2(), 6);
        CANFDUdsCfg u;
        cfg.GetUds(&u);
        EXPECT_EQ(u, uds);
        CANFDDirNamingCfg d;
        cfg.GetParam(IDeviceCfg::ParamDirInfo, &d, sizeof(d));
        EXPECT_EQ(d, dn);
        CANFDFtpOptions f;
        cfg.GetParam(IDeviceCfg::ParamFtpMode, &f, sizeof(f));
        EXPECT_EQ(f, fo);
        CANFDCloudCfg c;
        cfg.GetCloud(&c);
        // Cloud does not survive. A cleared Enable proves that the step did reset something and
        // did not merely leave the model alone.
        EXPECT_EQ(c.Enable, 0);
    };
    EXPECT_EQ(cfg.ResetToDefaults(), 1);
    check("reset");
    // Enable is set again because the reset cleared it; without this the second check would pass
    // even if the read left Cloud untouched.
    cloud.Enable = 1;
    cfg.SetCloud(&cloud);
    // A document with a single member resets what it does not mention, apart from the surviving
    // records.
    ASSERT_EQ(cfg.FromJson(R"({"DevName": "only this"})"), 1);
    check("read");
}

TEST_F(DeviceCfgFDJsonTest, FactoryValuesOfAFreshModel) {
    CDeviceCfgFDJson cfg(19);  // 8 CAN, 4 LIN
    CANFDRecorderCfg rec;
    cfg.GetRecorder(&rec);
    // The shares as the recorder page saves them: CAN on; GPS, LIN and the
    // UART channels (no LIN channel runs as UART) off. 8 x 10 scales to
    // 8 x 13, and the first CAN channel gives back the 4 above 100.
    EXPECT_EQ(rec.CAN.Space, (std::vector<std::int32_t>{9, 13, 13, 13, 13, 13, 13, 13}));
    // Four LIN channels give four UART shares, all 0.
    EXPECT_EQ(rec.UART.Space, std::vector<std::int32_t>(4, 0));
    EXPECT_EQ(rec.BusMirror.Space, 0);
    EXPECT_EQ(rec.GPS.Space, std::vector<std::int32_t>{0});
    EXPECT_EQ(rec.Video.size(), 24u);
    EXPECT_EQ(rec.Video[23].Period, 60);
    // The model holds 12 Eth entries, while the document of index 19 lists 6 of them, as the
    // per-model table expects.
    EXPECT_EQ(rec.Eth.size(), 12u);
    CANFDNicCfg gen, car, wifi;
    cfg.GetNic(1, &gen);
    cfg.GetNic(10, &car);
    cfg.GetNic(3, &wifi);
    EXPECT_EQ(car.Kind, 10);
    // Kind is the only field in which the two records differ, so it is aligned before the whole
    // records are compared.
    car.Kind = 1;
    EXPECT_EQ(gen, car);
    EXPECT_EQ(gen, wifi);
    CANFDLowPowerCfg lp;
    cfg.GetLowPower(&lp);
    EXPECT_EQ(lp.CanIdleTimeout, 1000);
    CANFDMqttCfg mqtt;
    cfg.GetMqtt(&mqtt);
    EXPECT_EQ(mqtt, CANFDMqttCfg{});
    EXPECT_EQ(mqtt.ServerAddr, "0.0.0.0");
    // The total of 80 is split by whole numbers and the remainder dropped: 80 over 3 channels
    // gives 26 each, over 24 gives 3 each. A count of 0 gives a single share of 100 instead of an
    // empty list or a division by zero.
    for (const auto& [count, shares] : {std::pair{0, std::vector<std::int32_t>{100}},
                                        std::pair{3, std::vector<std::int32_t>{26, 26, 26}},
                                        std::pair{24, std::vector<std::int32_t>(24, 3)}}) {
        CANFDStorageBlock b;
        CANFDRecorderCfg::ResetStorageBlock(b, count, "BLF", 80);
        EXPECT_EQ(b.Space, shares) << count;
    }
}

// Items ---------------------------------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, ItemsRefuseChannelsAndSelectorsTheModelLacks) {
    CDeviceCfgFDJson cfg(22);  // 2 CAN channels
    CANFDChannelCfg ch;
    ch.SetDefaults();
    ch.Clk = 80;
    // Channels count from 0, so with 2 channels number 1 is the last one and number 2 is refused,
    // for reading as well as for writing.
    EXPECT_EQ(cfg.SetCanChn(1, &ch), 1);
    EXPECT_EQ(cfg.SetCanChn(2, &ch), 0);
    CANFDSndCfg snd{1, 2, 3};
    EXPECT_EQ(cfg.SetCanSndCfg(2, &snd), 0);
    EXPECT_EQ(cfg.GetCanSndCfg(2, &snd), 0);
    CANFDChannelCfg out;
    ASSERT_EQ(cfg.GetCanChn(1, &out), 1);
    // The value stored before the refused call is still in channel 1.
    EXPECT_EQ(out.Clk, 80);

    CANFDNicCfg nic;
    // 2 is not a known interface selector; 1, 3 and 10 are used elsewhere in these tests.
    EXPECT_EQ(cfg.SetNic(2, &nic), 0);
    nic.SetDefaults(true);
    nic.IP = "10.0.0.2";
    // Selector 10 is accepted and stored although the document of index 22 lists only Mobile under
    // NIC: the check does not depend on the interfaces a model writes.
    EXPECT_EQ(cfg.SetNic(10, &nic), 1);
    CANFDNicCfg car;
    cfg.GetNic(10, &car);
    EXPECT_EQ(car.IP, "10.0.0.2");
    EXPECT_EQ(cfg.SetBuzzer(7), 1);
    // Values other than 0 are held as 1, so 7 reads back as 1.
    EXPECT_EQ(cfg.GetBuzzer(), 1);
}

TEST_F(DeviceCfgFDJsonTest, KeyedItems) {
    CDeviceCfgFDJson cfg(16);  // 4 CAN channels, no LIN
    // Filled with x to show where the copy stops. With a size of 3 the text "eth0" or similar is
    // cut to "eth", no terminator is added and the fourth byte stays x.
    char name[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(cfg.GetParam(IDeviceCfg::ParamStatEthName, name, 3), 1);
    EXPECT_EQ(std::string(name, 4), "ethx");
    EXPECT_EQ(cfg.GetParam(IDeviceCfg::ParamStatEthName, nullptr, 3), 0);
    // The size of 5 counts the terminating null of the four-character name.
    EXPECT_EQ(cfg.SetParam(IDeviceCfg::ParamStatEthName, "eth1", 5), 1);
    CANFDStatUploadCfg stat;
    cfg.GetStateReport(&stat);
    EXPECT_EQ(stat.EthName, "eth1");

    // Starts at 7 so that the 0 below can only come from the call.
    int inUse = 7;
    EXPECT_EQ(cfg.GetParam(IDeviceCfg::ParamLinInUse, &inUse, sizeof(inUse)), 1);
    EXPECT_EQ(inUse, 0);
    std::vector<CANFDLinChannelCfg> lin(2);
    // One enabled entry anywhere in the list makes ParamLinInUse report 1; here it is the second.
    lin[1].Enable = 1;
    cfg.SetParam(IDeviceCfg::ParamLinList, &lin, sizeof(lin));
    inUse = 0;
    cfg.GetParam(IDeviceCfg::ParamLinInUse, &inUse, sizeof(inUse));
    EXPECT_EQ(inUse, 1);
    // An int item never writes past a smaller buffer.
    char small = 0;
    EXPECT_EQ(cfg.GetParam(IDeviceCfg::ParamMobileEnable, &small, 1), 0);

    int rtc = 5;
    EXPECT_EQ(cfg.SetParam(IDeviceCfg::ParamGpsIsRtc, &rtc, sizeof(rtc)), 1);
    cfg.GetParam(IDeviceCfg::ParamGpsIsRtc, &rtc, sizeof(rtc));
    // The flag is normalised like the buzzer: 5 goes in and 1 comes out.
    EXPECT_EQ(rtc, 1);
    // A key this configuration does not support returns 0 even with a valid buffer.
    EXPECT_EQ(cfg.SetParam(IDeviceCfg::ParamCanRcType, &rtc, sizeof(rtc)), 0);

    // One enabled DBC-signal trigger naming channels 1 and 30 marks channel 1 only.
    CANFDTriggerCfg t;
    t.Enable = 1;
    t.Event.Type = TrgEventDbcSignal;
    t.Event.Signals.resize(2);
    t.Event.Signals[0].Chn = 1;
    t.Event.Signals[1].Chn = 30;
    // The disabled copy names channel 2, whose entry must stay {0, 0}: only enabled triggers
    // count.
    CANFDTriggerCfg off = t;
    off.Enable = 0;
    off.Event.Signals[0].Chn = 2;
    cfg.SetTrigger({t, off});
    // The rebuild is a command and not a value, hence the null pointer and size 0. It derives the
    // DBC list from the triggers, so they have to be set first.
    EXPECT_EQ(cfg.SetParam(IDeviceCfg::ParamDbcRebuild, nullptr, 0), 1);
    std::vector<CANFDDbcChannelCfg> dbc;
    ASSERT_EQ(cfg.GetParam(IDeviceCfg::ParamDbcList, &dbc, 0), 1);
    EXPECT_EQ(dbc, (std::vector<CANFDDbcChannelCfg>{{0, 0}, {1, 0}, {0, 0}, {0, 0}}));
}

// Device transfers -----------------------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, UploadTakesTheTransportOfTheConnection) {
    CDeviceCfgFDJson source(18);
    CANFDDeviceCfg head{0, "remote"};
    source.SetDevInfo(&head, 0);
    // Written while the fixture is still on USB, and then offered unchanged over every kind of
    // connection.
    const std::string image = FdDoc(source);
    struct Case {
        int kind;
        bool hasImage;
        int result;
        // What is asked of the device manager: one read of the whole image over
        // USB and the TERVIXFD network; over the cloud its size, then that many bytes.
        std::vector<std::string> asked;
    };
    const std::vector<std::string> whole = {"ReadDeviceConfig"};
    const std::vector<std::string> sized = {"GetDeviceConfigSize", "GetDeviceConfig"};
    // DevConnTervixNet and DevConnNone fail before the manager is asked for anything. Over the
    // cloud without an image the size request is the only call, as there is nothing to fetch after
    // it.
    for (const Case& c : {Case{DevConnUsb, true, 1, whole}, Case{DevConnTervixFdNet, true, 1, whole},
                          Case{DevConnCloud, true, 1, sized}, Case{DevConnTervixNet, true, 0, {}},
                          Case{DevConnNone, true, 0, {}}, Case{DevConnCloud, false, 0, {"GetDeviceConfigSize"}},
                          Case{DevConnUsb, false, 0, whole}}) {
        SCOPED_TRACE(c.kind);
        Connect(c.kind);
        if (c.hasImage) fake.deviceImage = image;
        else fake.deviceImage = std::string();
        // Clears the log just before the upload so that Calls lists only what the upload asked
        // for.
        fake.ClearCalls();
        CDeviceCfgFDJson cfg(18);
        EXPECT_EQ(cfg.UploadFromDevice(0), c.result);
        EXPECT_EQ(fake.Calls(), c.asked);
        CANFDDeviceCfg got;
        cfg.GetDevInfo(&got, nullptr);
        // A failed upload leaves the name of the new configuration as it was.
        EXPECT_EQ(got.DevName, c.result ? "remote" : "");
    }
}

TEST_F(DeviceCfgFDJsonTest, DownloadPassesTheManagersAnswerOn) {
    CDeviceCfgFDJson cfg(20);
    fake.setConfigResult = 0;
    EXPECT_EQ(cfg.DownloadToDevice(0), 0);
    fake.setConfigResult = 1;
    EXPECT_EQ(cfg.DownloadToDevice(0), 1);
    // Both attempts handed over an image: the 0 is the manager's answer, not a refusal before
    // sending.
    ASSERT_EQ(fake.writtenImages.size(), 2u);
    EXPECT_EQ(fake.writtenImages[1], FdDoc(cfg));
}

// Default files ------------------------------------------------------------------------------------------------

TEST_F(DeviceCfgFDJsonTest, ShippedDefaultFilesAreTheFactoryFileForms) {
    // CreateDeviceCfg below depends on this registration, and SaveDefault on the config folder,
    // which lies in the fixture's temporary program directory.
    RegisterDeviceCfgFamilies();
    CreateConfigDirectory();
    for (int index = 15; index <= 24; ++index) {
        SCOPED_TRACE(index);
        const std::string name = PathToNative(GetModelDefaultConfigFile(index));
        std::unique_ptr<IDeviceCfg> cfg = CreateDeviceCfg(index);
        // The factory returns the interface, while choosing the document form needs the concrete
        // class. The cast also shows that each index from 15 to 24 creates an FD JSON
        // configuration.
        auto* fd = dynamic_cast<CDeviceCfgFDJson*>(cfg.get());
        ASSERT_NE(fd, nullptr);
        const std::string text = FdDoc(*fd, CANFDDocForm::File);
        // Rewrites the shipped file and goes on to the next model, so the copy and default-file
        // checks below are left out in update mode.
        if (UpdatingGolden()) {
            ASSERT_TRUE(testkit::WriteFile(kShippedDir + name, text));
            continue;
        }
        EXPECT_EQ(testkit::ReadFile(kShippedDir + name), text);
        // The copy beside the built program, once the program files are in place.
        const std::string built = testkit::BinDir() + "/config/" + name;
        // The struct keyword is needed because stat names both a type and a function.
        struct stat st {};
        if (::stat(built.c_str(), &st) == 0) {
            EXPECT_EQ(testkit::ReadFile(built), text);
        }
        // Saving the default file writes the same bytes into the program's config folder.
        ASSERT_EQ(fd->SaveDefault(), 1);
        EXPECT_EQ(testkit::ReadFile(PathToNative(GetDefaultConfigPath(index))), text);
        // Loads the default file that SaveDefault has just written, so the order of the two calls
        // matters.
        EXPECT_EQ(fd->LoadDefault(), 1);
    }
    // The registration belongs to the process and not to the fixture, so the FDJson factory is
    // taken out again for tests that run later.
    RegisterDeviceCfgFactory(DeviceCfgClass::FDJson, nullptr);
}

}  // namespace
