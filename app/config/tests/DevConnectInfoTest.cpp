/*
 * Pins the values that freshly constructed device, network and FTP account records hold, and shows
 * that assigning a network record carries the nested device record and its texts along. The tests
 * build their records locally and need no device manager or files.
 */
#include "app/config/DevConnectInfo.h"

#include "app/config/FileTransferCfg.h"

#include <gtest/gtest.h>

namespace {

TEST(DevConnectInfoTest, ConstructedRecordsNameNoDevice) {
    const DevConnectInfo none;
    EXPECT_EQ(none.Model, -1);
    EXPECT_EQ(none.ConnKind, DevConnNone);

    const NetInfoRecord info;
    EXPECT_EQ(info.Device.Model, -1);
    EXPECT_EQ(info.Device.ConnKind, DevConnNone);
    // The int members are listed by hand, so one added to NetInfoRecord is checked only once it is
    // named here.
    const int numbers[] = {info.DhcpOff,  info.WifiDhcpOff, info.WifiEnable, info.WifiMode, info.WifiEncrypt,
                           info.WifiChnl, info.WifiFreq,    info.NtpEnable,  info.LteEnable, info.Iface};
    for (int n : numbers) EXPECT_EQ(n, 0);
    EXPECT_TRUE(info.Ip.empty() && info.WifiSsid.empty() && info.NtpServer.empty());

    const FtpAccountCfg ftp;
    EXPECT_EQ(ftp.UserSet, 0);
    EXPECT_EQ(ftp.PwSet, 0);
}

TEST(DevConnectInfoTest, CopiesCarryTheTexts) {
    DevConnectInfo found;
    found.Model = 15;
    found.ConnKind = DevConnTervixFdNet;
    found.Mac = L"00:11:22:33:44:55";
    found.Ip = L"127.0.0.2";
    found.SerialNo = L"SN1";
    found.CloudId = L"c1";
    found.DevName = L"logger";

    NetInfoRecord info;
    info.Device = found;
    info.WifiPasswd = L"pw";
    NetInfoRecord copy;
    // Assigning to a record that already exists exercises copy assignment, not copy construction;
    // the nested Device has to come along.
    copy = info;
    EXPECT_EQ(copy.Device.Mac, found.Mac);
    EXPECT_EQ(copy.Device.Ip, found.Ip);
    EXPECT_EQ(copy.Device.SerialNo, found.SerialNo);
    EXPECT_EQ(copy.Device.CloudId, found.CloudId);
    EXPECT_EQ(copy.Device.DevName, found.DevName);
    EXPECT_EQ(copy.Device.Model, 15);
    EXPECT_EQ(copy.WifiPasswd, L"pw");
}

}  // namespace
