/*
 * Holds the one table of dialog slots, tells from it which commands and device entries can be
 * offered, and runs a plain configuration transfer on a worker thread behind a modal box. The
 * worker only queues the closing of the box; the caller joins it, then reads the result and
 * touches the pages.
 */
#include "app/shell/frame/ShellDialogs.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/MessageBoxHost.h"
#include "app/shell/navigation/PageManager.h"
#include "app/shell/ids/ShellIds.h"
#include "app/kit/UiSeams.h"
#include "app/config/DeviceCfgMgr.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <thread>

CShellDialogs& GetShellDialogs() {
    static CShellDialogs dialogs;
    return dialogs;
}

bool IsCommandDialogInstalled(UINT command) {
    const CShellDialogs& d = GetShellDialogs();
    switch (command) {
    case ID_SET_REALTIME_CLOCK: return static_cast<bool>(d.setRealTimeClock);
    case ID_DEVICE_LOG: return static_cast<bool>(d.deviceLog);
    case ID_PASSWORD_MANAGER: return static_cast<bool>(d.passwordManager);
    case ID_DBC_FILE_MANAGER: return static_cast<bool>(d.dbcFileManager);
    case ID_BATCH_CONFIG: return static_cast<bool>(d.batchConfig);
    default: return true;
    }
}

bool IsDeviceChoiceDialogInstalled(int chosenModel) {
    const CShellDialogs& d = GetShellDialogs();
    if (chosenModel == kChoiceNetworkDevice) return static_cast<bool>(d.searchNetDevices);
    if (chosenModel == kChoiceCloudDevice) return static_cast<bool>(d.cloudDevices);
    return true;
}

int RunPlainConfigTransfer(QWidget* parent, const ConfigTransferJob& job) {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    QDialog wait(parent);
    wait.setWindowTitle(QString::fromStdWString(LoadLangString(job.direction == kTransferDownload ? 424 : 422)));
    auto* layout = new QVBoxLayout(&wait);
    auto* bar = new QProgressBar(&wait);
    // A range of 0 to 0 makes Qt show a busy bar, as the transfer reports no progress.
    bar->setRange(0, 0);
    bar->setMinimumWidth(280);
    layout->addWidget(bar);

    // The worker owns what it shares with the box, so a box closed early
    // never leaves it writing into freed memory.
    struct Shared {
        std::atomic<int> result{0};
        std::atomic<bool> done{false};
    };
    auto shared = std::make_shared<Shared>();
    QPointer<QDialog> box(&wait);
    std::thread worker([cfg, job, shared, box] {
        const int r = job.direction == kTransferDownload ? cfg->DownloadToDevice(0) : cfg->UploadFromDevice(0);
        shared->result = r;
        shared->done = true;
        // Widgets belong to the UI thread, so the closing is queued there. The pointer turns null
        // once the dialog is destroyed, and a call that arrives later does nothing.
        QMetaObject::invokeMethod(qApp, [box] { if (box) box->accept(); }, Qt::QueuedConnection);
    });
    RunModal(wait);
    // Closing the box early does not cancel the transfer: this blocks until it ends. A thread
    // still joinable at its destruction would end the program.
    worker.join();  // the configuration call ends by itself; the box only waited for it
    const int result = shared->result.load();
    // Upload here means from the device, so the pages must show the configuration just read.
    if (result && job.direction == kTransferUpload) CPageManager::GetInstance().LoadPages(CDeviceCfgMgr::GetInstance()->GetCurrent());
    if (!result) ShowMessageBox(parent, LoadLangString(446), MSG_KIND_ERROR, 0);
    return result ? 1 : 0;
}
