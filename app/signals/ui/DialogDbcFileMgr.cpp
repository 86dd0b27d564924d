#include "app/signals/ui/DialogDbcFileMgr.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/shell/frame/ShellDialogs.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/device/DbcInfoText.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TabHost.h"
#include "app/signals/ui/DialogDBCSignals.h"
#include "app/signals/ui/DialogDbcFileMgrIds.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// CAN channels of the registry's current model; 0 for an index without a row.
int CurrentCanCount() {
    const DeviceModelInfo* info = FindDeviceModel(CDeviceCfgMgr::GetInstance()->GetCurrent());
    return info ? std::max(info->Row().CanCount, 0) : 0;
}

}  // namespace

CDialogDbcFileMgr::CDialogDbcFileMgr(int mode, QWidget* caller, CDeviceDbcMgr* mgr)
    : CBaseDlg(IDD_DBC_FILE_MGR, caller), m_mode(mode), m_mgr(mgr ? *mgr : CDeviceDbcMgr::Instance()) {}

CDialogDbcFileMgr::~CDialogDbcFileMgr() {
    // The transfer touches no window; wait for it before the pages go.
    if (m_worker.joinable()) m_worker.join();
    if (m_busy) QApplication::restoreOverrideCursor();
}

void CDialogDbcFileMgr::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<CTabHost>(IDC_DBC_TABS);
    layout->addWidget(m_tabs, 1);

    auto* buttons = new QHBoxLayout;
    m_download = AddCtrl<QPushButton>(IDC_DBC_DOWNLOAD_ALL);
    m_fetch = AddCtrl<QPushButton>(IDC_DBC_FETCH_ALL);
    m_ok = AddCtrl<QPushButton>(IDC_DBC_OK);
    m_cancel = AddCtrl<QPushButton>(IDC_DBC_CANCEL);
    for (QPushButton* b : {m_download, m_fetch, m_cancel}) b->setAutoDefault(false);
    m_ok->setDefault(true);
    // The device transfers run with every configuration transfer; these two
    // stay hidden as the dialog always had them.
    m_download->hide();
    m_fetch->hide();
    buttons->addWidget(m_download);
    buttons->addWidget(m_fetch);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    for (int id : {IDC_DBC_OK, IDC_DBC_CANCEL, IDC_DBC_DOWNLOAD_ALL, IDC_DBC_FETCH_ALL}) BindTemplateText(id);
    connect(m_ok, &QPushButton::clicked, this, &CDialogDbcFileMgr::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CDialogDbcFileMgr::reject);
    connect(m_download, &QPushButton::clicked, this, [this] { OnTransfer(IDC_DBC_DOWNLOAD_ALL); });
    connect(m_fetch, &QPushButton::clicked, this, [this] { OnTransfer(IDC_DBC_FETCH_ALL); });
}

BOOL CDialogDbcFileMgr::OnDialogInit() {
    if (!m_pages.empty()) return TRUE;  // shown again: the pages are there
    m_channelCount = CurrentCanCount();
    // One page per channel of the model, however many it has.
    for (int ch = 0; ch < m_channelCount; ++ch) {
        auto* page = new CDialogDBCSignals(m_mgr, ch);
        m_pages.push_back(page);
        m_tabs->AddChild(page, [](int index) { return QStringLiteral("CAN%1").arg(index); });
    }
    // A page takes its copy of the channel's entry when its tab is first shown.
    m_tabs->onSwitched = [this](int, int to) {
        if (CDialogDBCSignals* page = Page(to)) page->Activate();
    };
    if (!m_pages.empty()) {
        m_tabs->setCurrentIndex(0);
        m_pages[0]->Activate();
    }
    return TRUE;
}

CDialogDBCSignals* CDialogDbcFileMgr::Page(int channel) const {
    return channel >= 0 && channel < static_cast<int>(m_pages.size()) ? m_pages[channel] : nullptr;
}

void CDialogDbcFileMgr::accept() {
    if (IsTransferRunning()) return;
    if (m_mode != kDbcMgrPick) {
        CBaseDlg::accept();
        return;
    }
    const CDialogDBCSignals* page = Page(m_tabs ? m_tabs->currentIndex() : -1);
    if (!page || !page->HasSelectedSignal()) {
        ShowNoticeMessageById(this, IDS_DBC_PICK_SIGNAL);
        return;
    }
    m_result = page->SelectedSignal();
    CBaseDlg::accept();
}

void CDialogDbcFileMgr::reject() {
    // Closing waits for a running transfer to report.
    if (IsTransferRunning()) return;
    CBaseDlg::reject();
}

void CDialogDbcFileMgr::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    for (CDialogDBCSignals* page : m_pages) page->Retext();
}

void CDialogDbcFileMgr::SetBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    for (QPushButton* b : {m_ok, m_cancel, m_download, m_fetch}) b->setEnabled(!busy);
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

void CDialogDbcFileMgr::OnTransfer(int buttonId) {
    if (IsTransferRunning()) return;
    SetBusy(true);
    // The network exchanges take seconds: they run on a worker, and the
    // result comes back to the window as a queued call.
    m_worker = std::thread([this, buttonId] {
        std::vector<DbcTransferFailure> failures;
        if (buttonId == IDC_DBC_FETCH_ALL) m_mgr.UploadAllFromDevice(failures);
        else m_mgr.DownloadAllToDevice(failures);
        QMetaObject::invokeMethod(
            this, [this, buttonId, failures] { OnTransferDone(buttonId, failures); }, Qt::QueuedConnection);
    });
}

void CDialogDbcFileMgr::OnTransferDone(int buttonId, const std::vector<DbcTransferFailure>& failures) {
    if (m_worker.joinable()) m_worker.join();
    SetBusy(false);
    std::wstring text;
    for (const DbcTransferFailure& failure : failures) text += DbcTransferFailureText(failure) + L"\r\n";
    if (failures.empty()) text = LoadLangString(buttonId == IDC_DBC_FETCH_ALL ? IDS_DBC_FETCH_DONE : IDS_DBC_DOWNLOAD_DONE);
    ShowNoticeMessage(this, text);
    if (buttonId != IDC_DBC_FETCH_ALL) return;
    // Pages not shown yet take their copy when they are.
    for (CDialogDBCSignals* page : m_pages)
        if (page->IsActivated()) page->RefreshFromManager(/*onlyFetched=*/true);
}

void InstallDbcFileManagerDialog() {
    CShellDialogs& dialogs = GetShellDialogs();
    dialogs.dbcFileManager = [](QWidget* parent) {
        CDialogDbcFileMgr dlg(kDbcMgrBrowse, parent);
        dlg.DoModal();
    };
    dialogs.selectDbcSignal = [](QWidget* parent, DbcSelectedSignal& picked) {
        CDialogDbcFileMgr dlg(kDbcMgrPick, parent);
        if (dlg.DoModal() != IDOK) return false;
        picked = dlg.Result();
        return true;
    };
}
