#pragma once
// What the cloud dialogs' tests share: the page harness's seams with the
// program's device manager and cloud device manager over a scripted cloud
// library, accounts built from short rows, and a bounded wait that lets the
// window take its queued reports.
#include "app/shell/settings/GenGlobal.h"
#include "app/comm/DeviceMgr.h"
#include "app/comm/NimbraDevMgr.h"
#include "testkit/Wait.h"
#include "testkit/fakes/ScriptedNvx.h"
#include "testkit/pages/PageHarness.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace cloudtest {

struct DeviceRow {
    std::string id;
    std::string model = "TERVIX-KE2";
    int status = 0;
    std::string firmware = "V2.00.00";
    std::string name = "logger";
};

template <std::size_t N>
void SetField(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

inline NVX_UserData Account(const std::vector<DeviceRow>& rows) {
    NVX_UserData account{};
    SetField(account.username, "alice");
    for (std::size_t i = 0; i < rows.size() && i < kNvxMaxDevices; ++i) {
        NVX_DeviceInfo& d = account.devices[i];
        d.index = static_cast<std::int32_t>(i);
        SetField(d.devid, rows[i].id);
        SetField(d.model, rows[i].model);
        SetField(d.FwVer, rows[i].firmware);
        SetField(d.HwVer, "V1.00");
        SetField(d.Serial, "SN" + std::to_string(i));
        SetField(d.devname, rows[i].name);
        d.status = rows[i].status;
    }
    account.deviceCount = static_cast<std::uint32_t>(rows.size());
    return account;
}

inline DeviceMgrTransports CloudOnly(CNimbraDevMgr* cloud) {
    DeviceMgrTransports t;
    t.cloud = cloud;
    return t;
}

// A timer of the event loop itself: its ticks show that the window's thread
// goes on turning while a cloud call waits.
class LoopProbe {
public:
    LoopProbe() {
        QObject::connect(&timer_, &QTimer::timeout, [this] { ++ticks; });
        timer_.start(10);
    }
    int ticks = 0;

private:
    QTimer timer_;
};

class CloudFixture {
public:
    explicit CloudFixture(int model) : h(model) {}

    testkit::PageHarness h;
    CGenGlobal settings;
    std::shared_ptr<testkit::ScriptedNvx> nvx = std::make_shared<testkit::ScriptedNvx>();
    CNimbraDevMgr cloud{nvx};
    CDeviceMgr devices{CloudOnly(&cloud)};
    testkit::ScopedDeviceMgr install{&devices};

    // Delivers queued reports until pred holds; false after 10 s.
    static bool Pump(const std::function<bool()>& pred) {
        return testkit::WaitUntil([&] {
            QCoreApplication::processEvents();
            return pred();
        });
    }
    // Lets a cloud dialog take the answers of its cloud calls, and of the
    // calls those answers start; false when one is still missing after 10 s.
    template <class Dialog>
    static bool Settle(Dialog& dlg) {
        return Pump([&] { return !dlg.IsBusy(); });
    }

    // The lane's calls use the managers below: they end before those go.
    ~CloudFixture() { cloud.Lane().Stop(); }
};

}  // namespace cloudtest
