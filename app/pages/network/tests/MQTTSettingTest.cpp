// The MQTT page: its edits' limits, the password toggle, what reaches the
// configuration file, and where the page exists.
#include "app/config/CANFDCfg.h"
#include "app/pages/network/MQTTSetting.h"
#include "app/pages/network/MQTTSettingIds.h"
#include "testkit/OutsideReaders.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kModel = 15;

CANFDMqttCfg StoredMqtt(testkit::PageHarness& h) {
    CANFDMqttCfg cfg;
    h.Cfg().GetMqtt(&cfg);
    return cfg;
}

TEST(MQTTSetting, PortAndPeriodKeepTheirRanges) {
    testkit::PageHarness h(kModel);
    h.Open(IDD_MQTT_PAGE);
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_PORT), "1");  // the shipped 0 shows as 1

    h.Type(IDC_MQTT_SERVER_PORT, "");
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_PORT), "1");
    h.Type(IDC_MQTT_SERVER_PORT, "70000");
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_PORT), "65535");
    h.Type(IDC_MQTT_SERVER_PORT, "1883");
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_PORT), "1883");
    h.Type(IDC_MQTT_SERVER_PORT, "18a83");  // digits only
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_PORT), "1883");

    h.Type(IDC_MQTT_STATUS_PERIOD, "");
    EXPECT_EQ(h.Text(IDC_MQTT_STATUS_PERIOD), "0");  // an emptied edit shows its value once left
    h.Save();
    EXPECT_EQ(StoredMqtt(h).StatusUploadPeriod, 0);
    EXPECT_EQ(StoredMqtt(h).ServerPort, 1883);
}

TEST(MQTTSetting, ClientIdStopsAt127Characters) {
    testkit::PageHarness h(kModel);
    h.Open(IDD_MQTT_PAGE);
    h.Type(IDC_MQTT_CLIENT_ID, QString(200, QLatin1Char('c')));
    EXPECT_EQ(h.Text(IDC_MQTT_CLIENT_ID).size(), 127);
    h.Save();
    EXPECT_EQ(StoredMqtt(h).ClientId, std::string(127, 'c'));
}

// The limit is the typing's: a longer id a file or a device brought is kept
// whole until the user edits it, and an edit never makes it longer.
TEST(MQTTSetting, AStoredClientIdLongerThanTheLimitIsKept) {
    testkit::PageHarness h(kModel);
    CANFDMqttCfg cfg = StoredMqtt(h);
    const std::string stored = std::string(150, 'c') + std::string(50, 'd');
    cfg.ClientId = stored;
    h.Cfg().SetMqtt(&cfg);
    h.Open(IDD_MQTT_PAGE);
    EXPECT_EQ(h.Text(IDC_MQTT_CLIENT_ID).toStdString(), stored);
    const auto r = testkit::RunJq(".Mqtt.ClientId", h.SavedDocumentFile("long.json"), testkit::JqOutput::Raw);
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, stored + "\n");

    // Typed at the end: refused while the id is over the limit; deleting works.
    auto* edit = h.Ctrl<QLineEdit>(IDC_MQTT_CLIENT_ID);
    edit->setFocus();
    edit->end(false);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text().toStdString(), stored);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text().toStdString(), stored.substr(0, 199));
    h.Save();
    EXPECT_EQ(StoredMqtt(h).ClientId, stored.substr(0, 199));
    // Cut down below the limit by the user, it stops at the limit again.
    h.Type(IDC_MQTT_CLIENT_ID, QString(200, QLatin1Char('e')));
    EXPECT_EQ(h.Text(IDC_MQTT_CLIENT_ID).size(), 127);
}

TEST(MQTTSetting, ShowPasswordShowsItAndHidesItAgain) {
    testkit::PageHarness h(kModel);
    h.Open(IDD_MQTT_PAGE);
    auto* password = h.Ctrl<QLineEdit>(IDC_MQTT_PASSWORD);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    h.Tick(IDC_MQTT_SHOW_PASSWORD, true);
    EXPECT_EQ(password->echoMode(), QLineEdit::Normal);
    h.Tick(IDC_MQTT_SHOW_PASSWORD, false);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST(MQTTSetting, SavedJsonHoldsTheEditedValues) {
    testkit::PageHarness h(kModel);
    h.Open(IDD_MQTT_PAGE);
    h.Tick(IDC_MQTT_ENABLE, true);
    h.Type(IDC_MQTT_SERVER_ADDR, "broker.example");
    h.Type(IDC_MQTT_SERVER_PORT, "8883");
    h.Type(IDC_MQTT_USER_NAME, "operator");
    h.Type(IDC_MQTT_PASSWORD, "s3cret");
    h.Type(IDC_MQTT_CLIENT_ID, "logger-7");
    h.Type(IDC_MQTT_STATUS_PERIOD, "60");
    const auto r = testkit::RunJq(".Mqtt | [.Enable, .ServerAddr, .ServerPort, .UserName, .Password, .ClientId, .StatusUploadPeriod]",
                                  h.SavedDocumentFile("mqtt.json"));
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "[1,\"broker.example\",8883,\"operator\",\"s3cret\",\"logger-7\",60]\n");

    // Loading what was saved shows the same values.
    h.Load();
    EXPECT_EQ(h.Text(IDC_MQTT_SERVER_ADDR), "broker.example");
    EXPECT_EQ(h.Text(IDC_MQTT_USER_NAME), "operator");
    EXPECT_TRUE(h.Ctrl<QAbstractButton>(IDC_MQTT_ENABLE)->isChecked());
}

TEST(MQTTSetting, TextsGoThroughTheLegacyCodePageWithoutLineBreaks) {
    testkit::PageHarness h(kModel);
    h.Open(IDD_MQTT_PAGE);
    h.Type(IDC_MQTT_USER_NAME, QString::fromUtf8("用户"));
    h.Ctrl<QLineEdit>(IDC_MQTT_SERVER_ADDR)->setText("host\r\n\"Enable\":1");
    h.Save();
    EXPECT_EQ(StoredMqtt(h).UserName, "\xd3\xc3\xbb\xa7");  // CP936
    EXPECT_EQ(StoredMqtt(h).ServerAddr, "host\"Enable\":1");
    h.Load();
    EXPECT_EQ(h.Text(IDC_MQTT_USER_NAME), QString::fromUtf8("用户"));
}

TEST(MQTTSetting, ExistsForTheCanFdNetworkModelsOnly) {
    EXPECT_EQ(testkit::ModelsOfPage(IDD_MQTT_PAGE), (std::vector<int>{15, 16, 17, 18, 19, 20, 21}));
}

}  // namespace
