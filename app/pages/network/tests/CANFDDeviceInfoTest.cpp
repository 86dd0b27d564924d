// The CAN FD device information page and the VIN request dialog: what the
// device reports, the name and VIN rules, the VIN modes and the target list.
#include "app/shell/settings/GenGlobal.h"
#include "app/config/CANFDCfg.h"
#include "app/pages/network/CANFDDeviceInfo.h"
#include "app/pages/network/CANFDDeviceInfoIds.h"
#include "app/pages/network/DialogCANFDVinConfigItem.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/RangeNumber.h"
#include "testkit/OutsideReaders.h"
#include "testkit/Wait.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageHarness.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Opens the page and waits until its device read has ended, running the event loop meanwhile so
// that queued results can arrive. Without the wait a test could look at fields not yet filled. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
CCANFDDeviceInfo& OpenInfo(testkit::PageHarness& h) {
    auto& page = h.OpenAs<CCANFDDeviceInfo>(IDD_CANFD_DEVICE_INFO_PAGE);
    EXPECT_TRUE(testkit::WaitUntil([&] {
        QCoreApplication::processEvents();
        return !page.ReadPending();
    }));
    return page;
}

// Reads the settings back from the harness configuration, not from the controls, so after Save it
// shows what the page really stored.
CANFDUdsCfg Uds(testkit::PageHarness& h) {
    CANFDUdsCfg uds;
    h.Cfg().GetUds(&uds);
    return uds;
}

// Model 22 takes its facts from miniInfo, where Text3 is shown as the model and Text4 as the cloud
// serial number.
TEST(CANFDDeviceInfo, UsbDeviceFillsItsFacts) {
    testkit::PageHarness h(22);
    MiniDevInfo mini;
    mini.FwVersion = L"1.2.3";
    mini.HwVersion = L"H4";
    mini.SerialNo = L"SN01";
    mini.Text3 = L"TERVIXFD-PA3";
    mini.Text4 = L"CSN9";
    h.Devices().miniInfo = mini;
    OpenInfo(h);
    EXPECT_EQ(h.Text(IDC_DI_MODEL), "TERVIXFD-PA3");
    EXPECT_EQ(h.Text(IDC_DI_FW), "1.2.3");
    EXPECT_EQ(h.Text(IDC_DI_HW), "H4");
    EXPECT_EQ(h.Text(IDC_DI_SN), "SN01");
    EXPECT_EQ(h.Text(IDC_DI_CLOUD_SN), "CSN9");
    // The USB record set above gives nothing for these four, so they show the "not supported" text
    // instead of staying empty.
    for (int id : {IDC_DI_KERNEL, IDC_DI_UBOOT, IDC_DI_FPGA, IDC_DI_ROOTFS})
        EXPECT_EQ(h.Text(id), QString::fromStdWString(LoadLangString(IDS_DI_NOT_SUPPORTED)));
    // An empty name shows the model.
    EXPECT_EQ(h.Text(IDC_DI_NAME), "TERVIXFD-PA3");
}

// Model 15 takes its facts from netDevInfo. The test loads twice, first with an answer and then
// without one, and expects the second load to leave the first answer standing.
TEST(CANFDDeviceInfo, NetworkDeviceFillsItsFactsAndSilenceChangesNothing) {
    testkit::PageHarness h(15);
    NetDevInfo net;
    net.Model = L"TERVIXFD-PB2";
    net.KernelVersion = L"5.10";
    h.Devices().netDevInfo = net;
    OpenInfo(h);
    EXPECT_EQ(h.Text(IDC_DI_MODEL), "TERVIXFD-PB2");
    EXPECT_EQ(h.Text(IDC_DI_KERNEL), "5.10");
    // The device goes silent: the fields keep what it said last.
    h.Devices().netDevInfo = std::nullopt;
    // Starts a second read without OpenInfo, so the wait has to be repeated here. Checking earlier
    // would pass merely because the read had not ended.
    h.Load();
    auto& page = dynamic_cast<CCANFDDeviceInfo&>(h.Page());
    ASSERT_TRUE(testkit::WaitUntil([&] {
        QCoreApplication::processEvents();
        return !page.ReadPending();
    }));
    EXPECT_EQ(h.Text(IDC_DI_KERNEL), "5.10");
}

// With no device there is no model text to stand in for an empty name, so the name is both shown
// and saved empty. The stored head is set to its defaults first, so that its name is known to be
// empty.
TEST(CANFDDeviceInfo, NoDeviceLeavesTheFieldsEmpty) {
    testkit::PageHarness h(16);
    CANFDDeviceCfg head;
    h.Cfg().SetDevInfo(&head, 0);
    OpenInfo(h);
    EXPECT_EQ(h.Text(IDC_DI_MODEL), "");
    EXPECT_EQ(h.Text(IDC_DI_NAME), "");
    h.Save();
    CANFDDeviceCfg saved;
    BYTE buzzer = 0;
    h.Cfg().GetDevInfo(&saved, &buzzer);
    EXPECT_EQ(saved.DevName, "");
}

// Checks the form rules on whole texts set at once. The name loses its outer slashes but keeps the
// inner one and is cut to 31 characters. The VIN keeps letters and digits up to 17: "ab-c 1/2"
// loses the hyphen, the space and the slash and becomes "abc12".
TEST(CANFDDeviceInfo, NameAndVinKeepTheirForm) {
    testkit::PageHarness h(15);
    OpenInfo(h);
    struct Case {
        int id;
        QString typed, shown;
    };
    const Case cases[] = {
        {IDC_DI_NAME, "/ab/c/", "ab/c"},
        {IDC_DI_NAME, QString(40, QLatin1Char('n')), QString(31, QLatin1Char('n'))},
        {IDC_DI_VIN, "ab-c 1/2", "abc12"},
        {IDC_DI_VIN, QString(20, QLatin1Char('V')), QString(17, QLatin1Char('V'))},
    };
    for (const Case& c : cases) {
        // setText does not go through key presses or a validator, so the rule has to hold for text
        // that arrives in one piece.
        h.Ctrl<QLineEdit>(c.id)->setText(c.typed);  // pasted
        EXPECT_EQ(h.Text(c.id), c.shown) << c.typed.toStdString();
    }
    h.Save();
    // The cases share one page, so the VIN saved is that of the last case, 20 letters cut to 17.
    EXPECT_EQ(Uds(h).VINCode, std::string(17, 'V'));
}

// Tells two empty names apart. One the user cleared is saved as the model text, while one that
// came empty from the file stays empty, even after the edit has been visited.
TEST(CANFDDeviceInfo, EmptyNameSavesTheModelText) {
    testkit::PageHarness h(15);
    NetDevInfo net;
    net.Model = L"TERVIXFD-PB2";
    h.Devices().netDevInfo = net;
    OpenInfo(h);
    h.Type(IDC_DI_NAME, "");
    h.Save();
    CANFDDeviceCfg saved;
    BYTE buzzer = 0;
    h.Cfg().GetDevInfo(&saved, &buzzer);
    EXPECT_EQ(saved.DevName, "TERVIXFD-PB2");

    // A file's empty name is its own: kept, also when the edit is entered and left.
    CANFDDeviceCfg head = saved;
    // Only the name is emptied; the rest of the record and the buzzer value go back as they were
    // read, so nothing else differs at the second load.
    head.DevName.clear();
    h.Cfg().SetDevInfo(&head, buzzer);
    h.Load();
    testkit::TypeInto(&h.Page(), IDC_DI_NAME, "", true);
    h.Save();
    h.Cfg().GetDevInfo(&saved, &buzzer);
    EXPECT_EQ(saved.DevName, "");
}

// Starts in mode 2 and switches to the fixed VIN and back. The target list and the VIN edit are
// enabled in turn, and the DoIP address and both numbers must survive the round trip unchanged.
TEST(CANFDDeviceInfo, VinModesSwitchTheirControls) {
    testkit::PageHarness h(15);
    CANFDUdsCfg uds;
    uds.Mode = 2;
    uds.Ip = "192.168.3.4";
    uds.SourceAddr = 0xe80;
    uds.TargetAddr = 0x1001;
    h.Cfg().SetUds(uds);
    OpenInfo(h);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DI_VIN)->isEnabled());
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_DI_TARGETS)->isEnabled());
    // The source address is shown as lower-case hex without padding, so 0xe80 reads "e80".
    EXPECT_EQ(h.Text(IDC_DI_DOIP_SOURCE), "e80");
    h.Click(IDC_DI_FIXED);
    EXPECT_FALSE(h.Ctrl<QWidget>(IDC_DI_TARGETS)->isEnabled());
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_DI_VIN)->isEnabled());
    h.Click(IDC_DI_DOIP);
    EXPECT_TRUE(h.Ctrl<QWidget>(IDC_DI_TARGETS)->isEnabled());
    h.Save();
    EXPECT_EQ(Uds(h).Mode, 2);
    EXPECT_EQ(Uds(h).Ip, "192.168.3.4");
    EXPECT_EQ(Uds(h).SourceAddr, 0xe80u);
    EXPECT_EQ(Uds(h).TargetAddr, 0x1001u);
}

// An empty DoIP target box that the user clicks into and leaves again, field by
// field, stays empty: the saved "Ip" stays "" (jq reads it), on both the
// network and the USB models.
TEST(CANFDDeviceInfo, AnEmptyTargetIpBoxEnteredAndLeftStaysEmpty) {
    // One network model and one USB model go through the same steps.
    for (int model : {19, 22}) {
        SCOPED_TRACE(model);
        testkit::PageHarness h(model);
        // The rest proves nothing unless the stored address starts out empty, hence the ASSERT.
        ASSERT_EQ(Uds(h).Ip, "");
        auto& page = OpenInfo(h);
        // A widget reports focus only inside the active window, so the page is activated before
        // the clicks.
        QApplication::setActiveWindow(&page);
        auto* ip = h.Ctrl<CIpAddressEdit>(IDC_DI_DOIP_IP);
        for (int i = 0; i < 4; ++i) {
            QTest::mouseClick(ip->Field(i), Qt::LeftButton);
            EXPECT_TRUE(ip->Field(i)->hasFocus());
        }
        // Moves the focus out of the address box altogether, so that the fourth field is left as
        // well.
        h.Ctrl<QLineEdit>(IDC_DI_DOIP_SOURCE)->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(ip->IsBlank());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(ip->Field(i)->text().toStdString(), "");
        testkit::ShotIfAsked(&page, "doip_left_empty_model" + std::to_string(model) + "_zh");
        h.SetLanguage(testkit::UiLanguage::English);
        testkit::ShotIfAsked(&page, "doip_left_empty_model" + std::to_string(model) + "_en");
        // jq prints the value as JSON, so an empty string comes out as two quotes and a line
        // break.
        const auto r = testkit::RunJq(".UDS.VIN.DoipTarget.Ip", h.SavedDocumentFile("doip.json"));
        ASSERT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "\"\"\n");
        // A part typed: the parts left empty read as 0, as an address box gives them.
        ip->Field(0)->setFocus(Qt::MouseFocusReason);
        QTest::keyClicks(ip->Field(0), "10");
        testkit::LeaveEdit(ip->Field(0));
        EXPECT_EQ(ip->Field(1)->text().toStdString(), "");
        h.Save();
        EXPECT_EQ(Uds(h).Ip, "10.0.0.0");
    }
}

// A DoIP address is saved as the unsigned number its field shows, and a file
// that holds it signed (-1) shows the same address.
TEST(CANFDDeviceInfo, DoipAddressesAreSavedUnsigned) {
    // Both values lie above the signed 32-bit range, so a signed write would show up as a negative
    // number. ffffffff must be saved as 4294967295 and 80000000 as 2147483648.
    testkit::PageHarness h(15);
    OpenInfo(h);
    h.Type(IDC_DI_DOIP_SOURCE, "ffffffff");
    h.Type(IDC_DI_DOIP_TARGET, "80000000");
    const auto saved = testkit::FlattenDocument(h.SavedDocument());
    EXPECT_EQ(saved.at("UDS/VIN/DoipTarget/SourceAddr"), "4294967295");
    EXPECT_EQ(saved.at("UDS/VIN/DoipTarget/TargetAddr"), "2147483648");

    std::string doc = h.WrittenDocument();
    const std::string unsignedText = "\"SourceAddr\":\t4294967295";
    // Stops here if the text is absent, because replace with the position npos would throw.
    ASSERT_NE(doc.find(unsignedText), std::string::npos);
    doc.replace(doc.find(unsignedText), unsignedText.size(), "\"SourceAddr\":\t-1");
    // The edited document goes into the configuration first, then the page loads from it. As 32
    // bits, -1 is ffffffff, the same text as before.
    h.LoadDocument(doc);
    h.Load();
    EXPECT_EQ(h.Text(IDC_DI_DOIP_SOURCE), "ffffffff");
    EXPECT_EQ(h.Text(IDC_DI_DOIP_TARGET), "80000000");
}

// Mode 7 matches none of the three buttons, so none is ticked, and saving must not replace it with
// a mode the page knows.
TEST(CANFDDeviceInfo, UnknownModeStaysAsStored) {
    testkit::PageHarness h(15);
    CANFDUdsCfg uds;
    uds.Mode = 7;
    h.Cfg().SetUds(uds);
    OpenInfo(h);
    for (int id : {IDC_DI_FIXED, IDC_DI_DOCAN, IDC_DI_DOIP}) EXPECT_FALSE(h.Ctrl<QRadioButton>(id)->isChecked());
    h.Save();
    EXPECT_EQ(Uds(h).Mode, 7);
}

// Fills the list to kMaxVinTargets and clicks Add. The refusal has to come before the dialog
// opens, so the hook, which counts dialog runs, must not be called at all.
TEST(CANFDDeviceInfo, ThirtyThirdTargetIsRefused) {
    testkit::PageHarness h(15);
    CANFDUdsCfg uds;
    uds.Mode = 1;
    uds.Targets.assign(kMaxVinTargets, VinRequestTarget{});
    h.Cfg().SetUds(uds);
    OpenInfo(h);
    int runs = 0;
    h.modal.hook = [&](QDialog&) { ++runs; return static_cast<int>(IDOK); };
    h.Click(IDC_LIST_ADD);
    EXPECT_EQ(runs, 0);
    ASSERT_EQ(h.boxes.Texts().size(), 1u);
    EXPECT_EQ(h.boxes.Texts()[0], LoadLangString(769));
    EXPECT_EQ(h.boxes.shown[0].caption, LoadLangString(1285));
}

// Adds a target through the dialog. The hook runs in place of the modal loop: it checks the
// initial values, fills the fields, clicks OK and hands back the dialog's result. The page's list
// is then compared with what was entered.
TEST(CANFDDeviceInfo, NewTargetThroughTheDialog) {
    testkit::PageHarness h(16);
    CANFDUdsCfg uds;
    uds.Mode = 1;
    h.Cfg().SetUds(uds);
    OpenInfo(h);
    h.modal.hook = [&](QDialog& d) {
        EXPECT_FALSE(testkit::CtrlIn<QCheckBox>(&d, IDC_VIN_ENABLE)->isChecked());
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_CHANNEL), "CAN0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_REQUEST), "00000000");
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_DID), "0000");
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_EXT), QString::fromStdWString(LoadLangString(449)));
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_FD), "CAN");
        testkit::TickIn(&d, IDC_VIN_ENABLE, true);
        // The extended format is needed for the response address typed below, since 18DAF110
        // exceeds the 7FF limit of a standard frame and OK would be refused.
        testkit::ChooseIn(&d, IDC_VIN_EXT, 1);
        testkit::TypeInto(&d, IDC_VIN_REQUEST, "7e0");
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_REQUEST), "7E0");
        // Nine digits are typed; the field keeps eight, in upper case.
        testkit::TypeInto(&d, IDC_VIN_RESPONSE, "18daf1101");
        EXPECT_EQ(testkit::TextIn(&d, IDC_VIN_RESPONSE), "18DAF110");
        // G is no hex digit and is dropped, leaving F19, so the stored DID is 0xF19.
        testkit::TypeInto(&d, IDC_VIN_DID, "F19G");
        testkit::ChooseIn(&d, IDC_VIN_CHANNEL, 3);
        testkit::ClickIn(&d, IDOK);
        return d.result();
    };
    h.Click(IDC_LIST_ADD);
    auto& page = dynamic_cast<CCANFDDeviceInfo&>(h.Page());
    ASSERT_EQ(page.Targets().size(), 1u);
    const VinRequestTarget& t = page.Targets()[0];
    EXPECT_EQ(t.Enable, 1);
    EXPECT_EQ(t.Chn, 3);
    EXPECT_EQ(t.PhyAddr, 0x7E0u);
    EXPECT_EQ(t.RespAddr, 0x18DAF110u);
    EXPECT_EQ(t.Ext, 1);
    EXPECT_EQ(t.DID, 0xF19);
}

// The addresses are CAN identifiers of the chosen frame format: 0..0x7FF for a
// standard frame, 0..0x1FFFFFFF for an extended one. More is refused with the
// identifier range message, and the dialog stays open on the same target.
TEST(CANFDDeviceInfo, DialogRefusesAddressesTheFrameFormatCannotCarry) {
    // The cases sit on both sides of the limits: 7FF passes and 800 is refused for a standard
    // frame, 1FFFFFFF passes and 20000000 is refused for an extended one. Either address can cause
    // the refusal, and the message id depends on the format.
    struct Case {
        int ext;
        const char* request;
        const char* response;
        UINT refused;  // 0: accepted
    };
    const Case cases[] = {
        {0, "7FF", "7E8", 0},        {0, "800", "7E8", 465},      {0, "7E0", "FFFFFFFF", 465},
        {0, "FFFFFFFF", "7E8", 465}, {1, "1FFFFFFF", "18DAF110", 0}, {1, "18DB33F1", "20000000", 466},
        {1, "FFFFFFFF", "0", 466},
    };
    testkit::PageHarness h(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.request) + " / " + c.response);
        // The harness is shared by the cases, so boxes from the case before are dropped to keep
        // the count of one meaningful.
        h.boxes.shown.clear();
        VinRequestTarget target;
        // A value unlike the refused inputs, so the check after a refusal shows that the target
        // was not overwritten by the typed text.
        target.PhyAddr = 0x7E0;
        CDialogCANFDVinConfigItem dlg(target);
        // The dialog is not run modally here, so its controls have to be built before the test can
        // reach them.
        dlg.EnsureBuilt();
        testkit::ChooseIn(&dlg, IDC_VIN_EXT, static_cast<DWORD>(c.ext));
        testkit::TypeInto(&dlg, IDC_VIN_REQUEST, c.request);
        testkit::TypeInto(&dlg, IDC_VIN_RESPONSE, c.response);
        testkit::ClickIn(&dlg, IDOK);
        if (!c.refused) {
            EXPECT_TRUE(h.boxes.shown.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            continue;
        }
        ASSERT_EQ(h.boxes.Texts().size(), 1u);
        EXPECT_EQ(h.boxes.Texts()[0], LoadLangString(c.refused));
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.GetTarget().PhyAddr, 0x7E0u);
        if (std::getenv("LS_SHOTS_DIR") && c.refused == 465 && c.request == std::string("800"))
            testkit::ShotIfAsked(&dlg, "vin-target-refused-zh");
    }
}

// The hints beside the addresses name the range of the frame format chosen,
// in the language shown.
TEST(CANFDDeviceInfo, DialogAddressHintsFollowTheFrameFormat) {
    // Checks that the hints follow both the frame format and the language while the dialog is
    // open, and that a dialog opened on an extended target starts with the extended range.
    testkit::PageHarness h(16);
    VinRequestTarget target;  // a standard frame
    CDialogCANFDVinConfigItem dlg(target);
    dlg.EnsureBuilt();
    const QString standard = QStringLiteral("范围0~0x7FF"), extended = QStringLiteral("范围0~0x1FFFFFFF");
    auto hints = [&] { return QStringList{testkit::TextIn(&dlg, IDC_VIN_REQUEST_HINT), testkit::TextIn(&dlg, IDC_VIN_RESPONSE_HINT)}; };
    EXPECT_EQ(hints(), QStringList({standard, standard}));
    testkit::ShotIfAsked(&dlg, "vin-target-standard-zh");
    testkit::ChooseIn(&dlg, IDC_VIN_EXT, 1);
    EXPECT_EQ(hints(), QStringList({extended, extended}));
    testkit::ShotIfAsked(&dlg, "vin-target-extended-zh");
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(hints(), QStringList({"0 to 0x1FFFFFFF", "0 to 0x1FFFFFFF"}));
    testkit::ChooseIn(&dlg, IDC_VIN_EXT, 0);
    EXPECT_EQ(hints(), QStringList({"0 to 0x7FF", "0 to 0x7FF"}));
    testkit::ShotIfAsked(&dlg, "vin-target-standard-en");

    target.Ext = 1;
    CDialogCANFDVinConfigItem extendedDlg(target);
    extendedDlg.EnsureBuilt();
    EXPECT_EQ(testkit::TextIn(&extendedDlg, IDC_VIN_REQUEST_HINT), "0 to 0x1FFFFFFF");
    testkit::ShotIfAsked(&extendedDlg, "vin-target-extended-en");
}

// The channel list: CAN0 to CAN3 on every model, more on types 17 (to CAN5),
// 19 (to CAN7), 20 (to CAN11) and 21 (to CAN23); a stored channel is shown
// as stored, also where the model's list ends before it.
TEST(CANFDDeviceInfo, DialogOffersTheChannelsOfItsModelAndShowsTheStoredOne) {
    // channels is the length of the model's own list and count the items expected in the box. They
    // differ where the stored channel lies beyond the list: model 18 offers CAN0 to CAN3, and a
    // stored 7 adds CAN7 as a fifth item.
    struct Case {
        int model, channels, stored;
        const char* shown;
        int count;  // items, with a stored channel beyond the list
    };
    const Case cases[] = {
        {16, 4, 3, "CAN3", 4},   {17, 6, 5, "CAN5", 6},  {18, 4, 3, "CAN3", 4},   {18, 4, 7, "CAN7", 5},
        {19, 8, 7, "CAN7", 8},   {20, 12, 11, "CAN11", 12}, {21, 24, 23, "CAN23", 24}, {22, 4, 2, "CAN2", 4},
        {23, 4, 3, "CAN3", 4},   {24, 4, 0, "CAN0", 4},  {16, 4, 5, "CAN5", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " / " + c.shown);
        testkit::PageHarness h(c.model, testkit::Registry::ItsModelOnly);
        VinRequestTarget target;
        target.Chn = c.stored;
        target.DID = 0xF190;
        CDialogCANFDVinConfigItem dlg(target);
        dlg.EnsureBuilt();
        auto* channel = testkit::CtrlIn<QComboBox>(&dlg, IDC_VIN_CHANNEL);
        // An ASSERT, because the loop below reads items by index.
        ASSERT_EQ(channel->count(), c.count);
        for (int i = 0; i < c.channels; ++i) EXPECT_EQ(channel->itemText(i), QStringLiteral("CAN%1").arg(i));
        EXPECT_EQ(channel->currentText(), c.shown);
        EXPECT_EQ(testkit::TextIn(&dlg, IDC_VIN_DID), "F190");
        // OK without an edit must give back the stored channel and DID, also for a channel the
        // model does not offer.
        testkit::ClickIn(&dlg, IDOK);
        EXPECT_EQ(dlg.GetTarget().Chn, c.stored);
        EXPECT_EQ(dlg.GetTarget().DID, 0xF190);
    }
    // Another channel chosen is stored as chosen.
    testkit::PageHarness h(22, testkit::Registry::ItsModelOnly);
    VinRequestTarget target;
    target.Chn = 7;
    CDialogCANFDVinConfigItem dlg(target);
    dlg.EnsureBuilt();
    testkit::ChooseIn(&dlg, IDC_VIN_CHANNEL, 3);
    testkit::ClickIn(&dlg, IDOK);
    EXPECT_EQ(dlg.GetTarget().Chn, 3);
    // Pictures are taken only when the variable is set. The English one uses a second dialog
    // opened on the target just edited.
    if (std::getenv("LS_SHOTS_DIR")) {
        testkit::ShotIfAsked(&dlg, "vin-target-zh");
        h.SetLanguage(testkit::UiLanguage::English);
        CDialogCANFDVinConfigItem english(dlg.GetTarget());
        english.EnsureBuilt();
        testkit::ShotIfAsked(&english, "vin-target-en");
    }
}

// The frame types are "标准帧" and "拓展帧" in this dialog.
TEST(CANFDDeviceInfo, DialogNamesItsFrameTypes) {
    // Switching the language while the dialog is open must rename the two items and keep the
    // second one selected.
    testkit::PageHarness h(16, testkit::Registry::ItsModelOnly);
    VinRequestTarget target;
    target.Ext = 1;
    CDialogCANFDVinConfigItem dlg(target);
    dlg.EnsureBuilt();
    auto* frame = testkit::CtrlIn<QComboBox>(&dlg, IDC_VIN_EXT);
    ASSERT_EQ(frame->count(), 2);
    EXPECT_EQ(frame->itemText(0), QStringLiteral("标准帧"));
    EXPECT_EQ(frame->itemText(1), QStringLiteral("拓展帧"));
    EXPECT_EQ(frame->currentIndex(), 1);
    h.SetLanguage(testkit::UiLanguage::English);
    EXPECT_EQ(frame->itemText(0), QStringLiteral("Standard frame"));
    EXPECT_EQ(frame->itemText(1), QStringLiteral("Extended frame"));
    EXPECT_EQ(frame->currentIndex(), 1);
}

}  // namespace
