/*
 * Tests the device helpers: the texts for values and models, the password check before device
 * access, the slot that holds the device manager, and the counted texts for unreadable replies.
 * The helpers read program-wide state, namely the current language resource, the current model,
 * the installed manager and the password prompt. Each test therefore installs what it needs and
 * puts the old state back. Expected texts come from a small marked resource, except in the
 * singular and plural test, which reads the shipped English file and the built-in Chinese.
 */
#include "app/device/DeviceUtility.h"

#include "foundation/LangResource.h"
#include "platform/CodePage.h"
#include "app/config/DeviceCfgMgr.h"
#include "platform/ProgramDir.h"
#include "testkit/TestUtil.h"
#include "testkit/fakes/FakeDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace {

// A language resource with the texts these helpers use, marked so that the
// test sees which id was asked for.
class DeviceUtilityTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends SetUp, and gtest then skips the test body but still runs TearDown,
    // so the shared state is reset either way.
    void SetUp() override {
        const std::string path = dir.file("texts.xml");
        ASSERT_TRUE(testkit::WriteFile(path,
                                       "<resources>"
                                       "<string id=\"341\">T-KC1</string>"
                                       "<string id=\"614\">T-KD1</string>"
                                       "<string id=\"449\">std</string><string id=\"450\">ext</string>"
                                       "<string id=\"564\">in</string><string id=\"565\">out</string>"
                                       "<string id=\"568\">centre</string><string id=\"569\">radius</string>"
                                       "<string id=\"767\">data</string><string id=\"768\">remote</string>"
                                       "<string id=\"817\">refused</string><string id=\"818\">required</string>"
                                       "<string id=\"3943\">no answer from %s</string>"
                                       "</resources>"));
        auto res = std::make_shared<CLangResource>();
        ASSERT_TRUE(res->Load(path));
        // Made current only once it has loaded, so no test runs on a half-filled resource.
        CLangResource::SetCurrent(res);
        plat::SetProgramDirForTesting(dir.path());
    }
    void TearDown() override {
        // The current resource outlives the fixture; left in place, its marker texts would show up
        // in later tests of the same process.
        CLangResource::SetCurrent(nullptr);
        plat::SetProgramDirForTesting("");
    }
    // gtest builds a new fixture for each test, so each gets its own directory object. As a member
    // it lives until after TearDown.
    testkit::TempDir dir;
};

TEST_F(DeviceUtilityTest, ValueTexts) {
    EXPECT_EQ(GetFrameFormatText(TRUE), L"ext");
    EXPECT_EQ(GetFrameFormatText(FALSE), L"std");
    EXPECT_EQ(GetFrameTypeText(TRUE), L"remote");
    EXPECT_EQ(GetFrameTypeText(FALSE), L"data");
    // The first argument picks the word: 0 gives "in", while 1 and 2 both give "out". The numbers
    // are passed as text and come out as they went in, with no rounding, so "500.000000" keeps its
    // zeros.
    EXPECT_EQ(FormatGpsAreaText(0, L"30.5", L"120.25", L"500.000000"),
              L"in, centre(30.5\u00B0,120.25\u00B0),radius(500.000000m)");
    EXPECT_EQ(FormatGpsAreaText(2, L"1", L"2", L"3"), L"out, centre(1\u00B0,2\u00B0),radius(3m)");

    // A type local to this test can be passed because that form of FormatGpsAreaText goes by
    // member names alone. The names must stay spelled exactly like this.
    struct Area {
        int InnerOutter = 1;
        std::wstring CircleCLat = L"a", CircleCLong = L"b", CircleRadius = L"c";
    };
    EXPECT_EQ(FormatGpsAreaText(Area{}), L"out, centre(a\u00B0,b\u00B0),radius(cm)");
}

// Indexes without a model, such as 25 and -1, must give an empty name.
TEST_F(DeviceUtilityTest, ModelNamesAndDiCount) {
    EXPECT_EQ(GetDeviceTypeName(0), L"T-KC1");
    EXPECT_EQ(GetDeviceTypeName(4), L"T-KD1");
    EXPECT_EQ(GetDeviceTypeName(25), L"");
    EXPECT_EQ(GetDeviceTypeName(-1), L"");

    CDeviceCfgMgr* registry = CDeviceCfgMgr::GetInstance();
    // The registry is one shared object, so its current model is kept and put back at the end. The
    // checks in between use EXPECT, which does not leave the test early, so the restore is reached
    // after a mismatch too.
    const int saved = registry->GetCurrent();
    const struct {
        int current;
        // The indexes 25 and -1 give 0, but so do 7 and 13, so a count of 0 does not by itself
        // tell that the index is unknown.
        int di;
    } cases[] = {{0, 2}, {1, 1}, {7, 0}, {11, 2}, {13, 0}, {25, 0}, {-1, 0}};
    for (const auto& c : cases) {
        registry->SetCurrent(c.current);
        EXPECT_EQ(GetCurDeviceDiCount(), c.di) << c.current;
    }
    registry->SetCurrent(saved);
}

// Plays the user at the password prompt and counts how often it is asked. On cancel it returns
// false and leaves the password alone; an empty answer is still a confirmed entry and returns
// true.
class ScriptedPrompt : public IDevicePasswordPrompt {
public:
    explicit ScriptedPrompt(std::optional<std::wstring> answer) : answer(std::move(answer)) {}
    bool AskPassword(std::wstring& password) override {
        ++asked;
        if (!answer) return false;
        password = *answer;
        return true;
    }
    std::optional<std::wstring> answer;  // nullopt: the user cancels
    int asked = 0;
};

// Only the TERVIXFD network kind asks the device. There the empty password is tried first and the
// prompt comes up only if the device answers and refuses it. For "wrong" the calls are null, then
// "wrong": one prompt, result FALSE, failed TRUE and the refusal text.
TEST_F(DeviceUtilityTest, VerifyDevicePassword) {
    using Calls = std::vector<std::optional<std::wstring>>;
    // An optional without a value differs from one holding an empty string, so the list of calls
    // would not match if the empty password were sent as text.
    const std::optional<std::wstring> kEmpty;  // the empty password goes as null
    struct Case {
        const char* what;
        int connKind;
        bool emptyAccepted;
        bool answers;
        std::optional<std::wstring> typed;  // nullopt: cancel
        BOOL result;
        // Tells a refusal or a silent device (TRUE) from a cancel (FALSE), which all return FALSE.
        // The value 7 means the flag was never written: kinds that ask nothing leave it alone, so
        // a caller must set it beforehand.
        BOOL failed;
        const wchar_t* message;  // null: left alone
        int asked;
        Calls calls;
    };
    // The last row accepts the empty password and still fails, which shows that the missing answer
    // decides and not the password.
    const Case cases[] = {
        {"USB asks nothing", DevConnUsb, false, true, L"pw", TRUE, 7, nullptr, 0, {}},
        {"TERVIX network asks nothing", DevConnTervixNet, false, true, L"pw", TRUE, 7, nullptr, 0, {}},
        {"cloud asks nothing", DevConnCloud, false, true, L"pw", TRUE, 7, nullptr, 0, {}},
        {"no device asks nothing", DevConnNone, false, true, L"pw", TRUE, 7, nullptr, 0, {}},
        {"empty password accepted", DevConnTervixFdNet, true, true, L"pw", TRUE, FALSE, nullptr, 0, {kEmpty}},
        {"typed password accepted", DevConnTervixFdNet, false, true, L"secret", TRUE, FALSE, nullptr, 1,
         {kEmpty, L"secret"}},
        {"typed password refused", DevConnTervixFdNet, false, true, L"wrong", FALSE, TRUE, L"refused", 1,
         {kEmpty, L"wrong"}},
        {"cancelled", DevConnTervixFdNet, false, true, std::nullopt, FALSE, FALSE, L"required", 1, {kEmpty}},
        {"confirmed empty entry goes as null", DevConnTervixFdNet, false, true, L"", FALSE, TRUE, L"refused", 1,
         {kEmpty, kEmpty}},
        // A device that does not answer is named by its address and asks for nothing.
        {"no answer", DevConnTervixFdNet, true, false, L"secret", FALSE, TRUE, L"no answer from 10.0.0.7", 0, {kEmpty}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testkit::FakeDeviceManager mgr;
        mgr.device.ConnKind = c.connKind;
        mgr.device.Ip = L"10.0.0.7";
        mgr.deviceAnswersPassword = c.answers;
        if (c.emptyAccepted) mgr.acceptedPasswords.insert(L"");
        mgr.acceptedPasswords.insert(L"secret");
        // Declared after mgr and so destroyed before it: the slot has its former manager back
        // before this one goes.
        testkit::ScopedDeviceMgr installed(&mgr);
        ScriptedPrompt prompt(c.typed);
        IDevicePasswordPrompt* previous = SetDevicePasswordPrompt(&prompt);

        // Start values that the function would not produce, so that an untouched output can be
        // told from a written one.
        std::wstring message = L"untouched";
        BOOL failed = 7;
        EXPECT_EQ(VerifyDevicePassword(message, &failed), c.result);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(message, c.message ? c.message : L"untouched");
        EXPECT_EQ(prompt.asked, c.asked);
        EXPECT_EQ(mgr.verifyCalls, c.calls);
        // The prompt is a local of this loop pass, so the old pointer must be back before the pass
        // ends.
        SetDevicePasswordPrompt(previous);
    }
}

TEST_F(DeviceUtilityTest, VerifyDevicePasswordWithoutPromptCountsAsCancel) {
    testkit::FakeDeviceManager mgr;
    mgr.device.ConnKind = DevConnTervixFdNet;
    testkit::ScopedDeviceMgr installed(&mgr);
    IDevicePasswordPrompt* previous = SetDevicePasswordPrompt(nullptr);
    std::wstring message;
    // Starts as TRUE so that the check below proves the flag was cleared.
    BOOL failed = TRUE;
    EXPECT_FALSE(VerifyDevicePassword(message, &failed));
    EXPECT_FALSE(failed);
    EXPECT_EQ(message, L"required");
    SetDevicePasswordPrompt(previous);
}

// With nothing installed the slot still gives an object, whose calls return 0 and whose device is
// model 0 over USB. When an installed manager leaves its scope, that same object is back.
TEST(DeviceManagerSlotTest, NoDeviceManagerUntilOneIsInstalled) {
    IDeviceMgr* none = GetDeviceMgr();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->GetCurDevice().Model, 0);
    EXPECT_EQ(none->GetConnKind(), DevConnUsb);
    EXPECT_EQ(none->SetDeviceConfig("x", 1), 0);
    ByteBuffer buffer{'a'};
    EXPECT_EQ(none->ReadDeviceConfig(buffer), 0);
    NetInfoRecord info;
    EXPECT_EQ(none->GetNetInfo(&info), 0);
    EXPECT_EQ(info.Device.ConnKind, DevConnUsb);  // the head is still copied

    testkit::FakeDeviceManager fake;
    {
        testkit::ScopedDeviceMgr installed(&fake);
        EXPECT_EQ(GetDeviceMgr(), &fake);
    }
    EXPECT_EQ(GetDeviceMgr(), none);
}

// What came instead of an answer is counted in the shipped languages: one
// thing in the singular in English ("1 datagram", never "1 datagrams"), more
// in the plural; Chinese has one form.
TEST(DeviceReplyCountTest, OneIsSingularInEnglish) {
    using Detail = DeviceReplyDetail;
    // Each row sets exactly one of the two member pointers, and the other is null. That choice
    // decides which text function is called.
    struct Case {
        std::uint64_t Detail::*count;    // a device's reply
        std::uint64_t NetListenReport::*heard;  // or a search
        const wchar_t *one, *two, *zh;
    };
    const Case cases[] = {
        {&Detail::unreadableBytes, nullptr, L"1 byte that makes no readable packet",
         L"2 bytes that make no readable packet", L"1个字节组不成可读的数据包"},
        {&Detail::overlongDatagrams, nullptr, L"1 datagram longer than any packet", L"2 datagrams longer than any packet",
         L"1个数据报超过数据包的最大长度"},
        {&Detail::strayPackets, nullptr, L"1 packet that answers no request", L"2 packets that answer no request",
         L"1个数据包不属于任何请求"},
        {nullptr, &NetListenReport::unreadableAnswers, L"1 answer whose content could not be read",
         L"2 answers whose content could not be read", L"1个应答的内容无法读取"},
    };
    DevConnectInfo device;
    device.ConnKind = DevConnTervixFdNet;
    device.Ip = L"10.0.0.7";
    auto text = [&](const Case& c, std::uint64_t n) {
        if (c.count) {
            Detail d;
            d.*c.count = n;
            return DeviceReplyText(DeviceReply::Garbled, device, d);
        }
        NetListenReport r;
        r.*c.heard = n;
        return UnreadableSearchText(r);
    };
    auto english = std::make_shared<CLangResource>();
    // Reads the shipped file from the source tree, so rewording these texts there means changing
    // the rows here. The ASSERT stands before the first SetCurrent, so a failed load leaves
    // nothing to undo.
    ASSERT_TRUE(english->Load(testkit::SourceDir() + "/app/files/language/en_us.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.one));
        // Set again in each pass, because the pass before ended on the Chinese texts.
        CLangResource::SetCurrent(english);
        // Both texts are built before the switch below, since the language is looked up at the
        // time of the call.
        const std::wstring one = text(c, 1), two = text(c, 2);
        // A search and not a comparison, because the count is only part of the whole message.
        EXPECT_NE(one.find(c.one), std::wstring::npos) << plat::WideToUtf8(one);
        EXPECT_NE(two.find(c.two), std::wstring::npos) << plat::WideToUtf8(two);
        CLangResource::SetCurrent(nullptr);  // the built-in Chinese texts
        const std::wstring zh = text(c, 1);
        EXPECT_NE(zh.find(c.zh), std::wstring::npos) << plat::WideToUtf8(zh);
    }
}

}  // namespace
