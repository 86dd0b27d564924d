#include "app/convert/ui/DataConverter.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ConvertSettingsFile.h"
#include "app/convert/ConvertText.h"
#include "app/convert/TimerIdInfo.h"
#include "app/convert/ui/AdvancedSetting.h"
#include "app/convert/ui/DataConverterIds.h"
#include "app/convert/ui/InfoDisplayDlg.h"
#include "app/kit/ButtonEx.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/TabHost.h"
#include "app/kit/UiSeams.h"
#include "platform/CodePage.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

#include <filesystem>

namespace {

QString Q(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

}  // namespace

CDataConverter::CDataConverter(QWidget* parent)
    : CDataConverter(parent, CFrameXportModule::Factory(CFrameXportModule::LoadDefault()),
                     CSigCodecModule::LoadDefault()) {}

CDataConverter::CDataConverter(QWidget* parent, FrameXportFactory factory, std::shared_ptr<ISigCodecApi> codec)
    : CFormPage(IDD_DATACONVERTER_PAGE, IDD_DATACONVERTER_TEMPLATE, parent),
      m_factory(std::move(factory)),
      m_codecApi(std::move(codec)),
      m_codec(CDbcHandle::Create(m_codecApi)) {
    OnInitialUpdate();
}

CDataConverter::~CDataConverter() {
    GetTimerHost().KillTimer(this, kAnimationTimer);
    // The runner joins its threads and lets go of the manager before the panels go.
    m_runner.reset();
}

void CDataConverter::OnInitialUpdate() {
    auto* layout = new QVBoxLayout(this);

    m_upper = AddCtrl<CTabHost>(IDC_CONV_UPPER_TAB);
    m_general = new CGeneralSettingEx(m_codecApi, m_upper);
    m_advanced = new CAdvancedSetting(m_upper);
    m_upper->AddChild(m_general, [](int) { return Q(IDS_CONV_GENERAL_TAB); });
    m_upper->AddChild(m_advanced, [](int) { return Q(IDS_CONV_ADVANCED_TAB); });
    m_upper->setCurrentIndex(0);
    m_upper->mayLeave = [this](int from, int to) { return MayLeaveUpper(from, to); };
    m_upper->onSwitched = [this](int, int to) { OnUpperSwitched(to); };
    layout->addWidget(m_upper);
    m_langListeners = {m_general, m_advanced};
    m_general->SetSrcPathListener(this);
    m_general->SetTypeChangeListener(this);

    // Start and Stop beside the bar they drive: a row less above the file list,
    // which must be in view on a small window. They stay the page's own
    // children: the panels use the same control ids.
    auto* runRow = new QHBoxLayout;
    m_progress = AddCtrl<QProgressBar>(IDC_CONV_PROGRESS);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_start = AddCtrl<CButtonEx>(IDC_CONV_START);
    m_stop = AddCtrl<CButtonEx>(IDC_CONV_STOP);
    runRow->addWidget(m_progress, 1);
    runRow->addWidget(m_start);
    runRow->addWidget(m_stop);
    layout->addLayout(runRow);

    auto* infoGroup = AddCtrl<QGroupBox>(IDC_CONV_INFO_GROUP);
    auto* infoLayout = new QVBoxLayout(infoGroup);
    m_lower = AddCtrl<CTabHost>(IDC_CONV_LOWER_TAB, infoGroup);
    m_fileList = new CFileListDlg(m_lower);
    m_info = new CInfoDisplayDlg(m_lower);
    m_lower->AddChild(m_fileList, [](int) { return Q(IDS_CONV_FILES_TAB); });
    m_lower->AddChild(m_info, [](int) { return Q(IDS_CONV_LOG_TAB); });
    m_lower->setCurrentIndex(0);
    infoLayout->addWidget(m_lower, 1);
    layout->addWidget(infoGroup, 1);
    m_langListeners.push_back(m_fileList);
    m_langListeners.push_back(m_info);
    m_fileList->SetItemStateChangedListener(this);

    BindText(m_start, IDS_CONV_START);
    BindText(m_stop, IDS_CONV_STOP);
    BindText(infoGroup, IDS_CONV_INFO);
    BindRetext(m_upper, [tabs = m_upper] { tabs->Retext(); });
    BindRetext(m_lower, [tabs = m_lower] { tabs->Retext(); });
    connect(m_start, &QPushButton::clicked, this, &CDataConverter::OnStartConvert);
    connect(m_stop, &QPushButton::clicked, this, &CDataConverter::OnStopConvert);

    BindRunner();
    ApplyState();
    LoadSettings();
}

void CDataConverter::BindRunner() {
    m_runner = std::make_unique<CConvertRunner>(m_factory);
    m_info->SetLibraryRetext([this](const std::wstring& text) { return m_runner ? m_runner->RetextMessage(text) : text; });
    connect(m_runner.get(), &CConvertRunner::progress, this, &CDataConverter::OnProgress);
    connect(m_runner.get(), &CConvertRunner::messages, this, &CDataConverter::OnMessages);
    connect(m_runner.get(), &CConvertRunner::scanFinished, this, &CDataConverter::OnScanFinished);
    connect(m_runner.get(), &CConvertRunner::finished, this, &CDataConverter::OnRunFinished);
    const bool bound = m_runner->Bind();
    m_state.SetBound(bound);
    if (!bound) {
        // Without the library nothing can be converted: say why, and Start stays off.
        m_info->AppendText([error = plat::Utf8ToWide(m_runner->BindError())] {
            return LoadLangString(IDS_CONV_NO_LIBRARY) + L" " + error;
        });
        ShowLower(1);
    }
}

void CDataConverter::ApplyState() {
    const ConvertEnabling e = m_state.Enabling();
    m_start->setEnabled(e.start);
    m_stop->setEnabled(e.stop);
    m_general->setEnabled(e.panels);
    m_advanced->setEnabled(e.panels);
}

void CDataConverter::ShowLower(int index) {
    if (m_lower->currentIndex() != index) m_lower->setCurrentIndex(index);
}

// Scans ---------------------------------------------------------------------------------

void CDataConverter::OnClearSrcFiles() { m_fileList->DeleteAllItems(); }

void CDataConverter::OnUpdateSrcPath(const std::wstring& folder) {
    m_sourceFolder = folder;
    if (!m_runner) return;
    if (folder.empty()) {
        m_runner->Scan(folder);  // drops a scan that still waits
        m_fileList->DeleteAllItems();
        m_params.fileCount = 0;
        m_params.fileSelected.clear();
        return;
    }
    switch (m_runner->Scan(folder)) {
    case CConvertRunner::Request::Started:
    case CConvertRunner::Request::Queued:
        m_state.ScanStarted();
        StartAnimation();
        ApplyState();
        break;
    default:
        break;
    }
}

void CDataConverter::StartAnimation() {
    GetTimerHost().SetTimer(this, kAnimationTimer, 500, [this] {
        m_progress->setValue(m_animation);
        m_animation += 5;
        if (m_animation >= 100) m_animation = 0;
    });
}

void CDataConverter::StopAnimation() {
    GetTimerHost().KillTimer(this, kAnimationTimer);
    m_animation = 0;
    m_progress->setValue(0);
}

void CDataConverter::OnScanFinished(const SourceScanResult& result) {
    StopAnimation();
    m_state.ScanEnded();
    ApplyState();
    // A folder asked for since is what the list must show, not this one.
    if (result.folder != m_sourceFolder || !result.listed) return;
    ApplyScanToParams(result, m_params);
    m_fileList->DeleteAllItems();
    for (const SourceFileInfo& file : result.files) m_fileList->OnRecvFileInfo(file);
    if (result.HasTimeRange())
        m_general->SetTimeRange(plat::LegacyToWide(result.earliest), plat::LegacyToWide(result.latest));
    m_fileList->SetAllChecked(true);
}

void CDataConverter::OnItemStateChanged(int row, int checked) { SetFileSelected(m_params, row, checked != 0); }

// Type and tabs ------------------------------------------------------------------------

void CDataConverter::OnTypeChange(int) { ApplyTypeLimits(); }

void CDataConverter::ApplyTypeLimits() {
    const GeneralSettingInfo g = m_general->GetSettingInfo();
    m_advanced->ApplyTypeLimits(g.type);
}

bool CDataConverter::MayLeaveUpper(int from, int) {
    if (from != 1) return true;
    // What the user typed counts whatever the split mode; a correction (here, or as
    // the hidden edit lost its focus) keeps the page.
    m_advanced->UpdateData(true);
    if (m_advanced->Model().splitMode == 0) m_advanced->ValidateFrameCount();
    return !m_advanced->TakeCorrection();
}

void CDataConverter::OnUpperSwitched(int to) {
    if (to == 1) {
        ApplyTypeLimits();
    } else {
        const AdvancedSettingInfo a = m_advanced->GetSettingInfo();
        GeneralSettingInfo g = m_general->GetSettingInfo();
        g.showNaming = a.splitMode != 2 ? 1 : 0;
        m_general->ApplySettingInfo(g, false);
    }
    ApplyState();
}

// Runs ----------------------------------------------------------------------------------

void CDataConverter::OnStartConvert() {
    if (!m_state.Enabling().start) return;
    ShowLower(1);
    m_general->UpdateData(true);
    m_advanced->UpdateData(true);
    GeneralSettingInfo g = m_general->GetSettingInfo();

    if (g.type == kOutputMat && g.dbcPath.empty()) {
        m_general->OpenMatSetting();
        g = m_general->GetSettingInfo();
        if (g.dbcPath.empty()) return;
    }
    if (g.type == kOutputMat && !HasChosenSignals(g.matSetting.selectedSignals)) {
        // Nothing to export: named, then the MAT settings are offered as for
        // a missing DBC path. The signals file is blamed only where the
        // choice is still the one it held (missing) at the start, not where
        // the user unticked every signal in the MAT settings.
        const std::string chosenFile = SelectedSignalsPath();
        std::error_code error;
        const bool fileMissing = !m_general->MatChosenHere() && !std::filesystem::exists(chosenFile, error);
        ShowBox(fileMissing ? LoadLangString(IDS_CONV_NO_SIGNAL_FILE) + L"\n" + plat::PathFromNative(chosenFile)
                            : LoadLangString(IDS_CONV_NO_SIGNAL),
                MB_OK | MB_ICONWARNING);
        m_general->OpenMatSetting();
        g = m_general->GetSettingInfo();
        if (!HasChosenSignals(g.matSetting.selectedSignals)) return;
    }
    if (g.type == kExportCsvMulti || g.type == kExportCsvSingle) {
        const int code = CheckTimedRecordConfig(g.srcDir, m_general->Model().timerIds);
        if (code != kTimedCheckOk) {
            ShowPlainMessage(this, TimedCheckText(code));
            return;
        }
        if (!m_general->SelectTimerIds()) return;
        g = m_general->GetSettingInfo();
        if (!m_general->HasExportIds()) {
            ShowPlainMessageById(this, IDS_CONV_NO_EXPORT_ID);
            return;
        }
    }

    FillFrameXportParams(g, m_advanced->GetSettingInfo(), m_params);
    m_targetFolder = g.dstDir;
    // The codec of a MAT export must outlive the run, whatever the panel does meanwhile.
    if (m_runner->Run(m_params, g.matSetting.dbcHandle.KeepAlive()) != CConvertRunner::Request::Started) return;
    m_state.RunStarted();
    m_progress->setValue(0);
    ApplyState();
}

void CDataConverter::OnStopConvert() {
    if (!m_state.StopRequested()) return;
    m_runner->Stop();
    ApplyState();
}

void CDataConverter::OnProgress(int percent) {
    if (!m_closing && m_state.Phase() != ConvertPhase::Scanning) m_progress->setValue(percent);
}

void CDataConverter::OnMessages(const QStringList& texts) {
    if (!m_closing) m_info->AppendTexts(texts);
}

int CDataConverter::ShowBox(const std::wstring& text, UINT style) {
    return GetMessageBoxHost().Show(this, LoadLangString(IDS_CONV_CAPTION), plat::PathShown(text), style);
}

void CDataConverter::OnRunFinished(int code, qint64 elapsedMs, bool stoppedByUser) {
    m_state.RunEnded();
    // Opening the folder is offered only where the desktop can open one.
    const ConvertReport report = MakeConvertReport(code, elapsedMs, stoppedByUser, m_runner->LastIssues(),
                                                   GetDesktopOpener().CanOpenFolders(), m_targetFolder);
    // The bar tells how far the run got: whole when it went through, else
    // where it stopped (the library's last step may fall short of 100).
    if (report.reachedEnd) m_progress->setValue(100);
    ApplyState();
    if (m_closing) return;
    if (!report.logText.empty()) {
        // Said again after a language switch: the page's texts, and the library's lines it may hold.
        m_info->AppendText([this, code, elapsedMs, stoppedByUser, issues = m_runner->LastIssues()] {
            std::vector<std::wstring> now;
            for (const std::wstring& issue : issues) now.push_back(m_runner->RetextMessage(issue));
            return MakeConvertReport(code, elapsedMs, stoppedByUser, now).logText;
        });
    }
    if (report.askOpenFolder) {
        if (ShowBox(report.boxText, MB_YESNO | MB_ICONINFORMATION) != IDYES) return;
        // Only a folder that is there: the path came from a settings file.
        std::error_code error;
        const std::filesystem::path folder = std::filesystem::absolute(plat::PathToNative(m_targetFolder), error);
        if (error || !std::filesystem::is_directory(folder, error)) return;
        std::string native = folder.lexically_normal().string();
        while (native.size() > 1 && native.back() == '/') native.pop_back();
        const std::wstring path = plat::PathFromNative(native);
        if (!GetDesktopOpener().OpenFolder(path))
            ShowBox(LoadLangString(IDS_CONV_FOLDER_NOT_OPENED) + L"\n" + path, MB_OK | MB_ICONWARNING);
    } else if (!report.boxText.empty()) {
        ShowBox(report.boxText, report.warning ? MB_OK | MB_ICONWARNING : MB_OK);
    }
}

// Closing -------------------------------------------------------------------------------

void CDataConverter::WaitUntilIdle() {
    if (!m_runner || !m_runner->busy()) return;
    QDialog wait(this);
    wait.setObjectName(QStringLiteral("ConvertWait"));
    wait.setWindowTitle(Q(IDS_CONV_CAPTION));
    auto* layout = new QVBoxLayout(&wait);
    auto* text = new QLabel(Q(IDS_CONV_WAITING), &wait);
    text->setObjectName(QString::number(IDC_CONV_WAIT_TEXT));
    layout->addWidget(text);
    auto* busy = new QProgressBar(&wait);
    busy->setRange(0, 0);
    layout->addWidget(busy);
    auto idle = std::make_shared<bool>(false);
    QPointer<QDialog> guard(&wait);
    m_runner->WhenIdle([idle, guard] {
        *idle = true;
        if (guard) guard->done(IDOK);
    });
    // Closing the box by hand does not end the wait: the work still runs.
    while (!*idle) RunModal(wait);
}

BOOL CDataConverter::CanClose() {
    if (!m_runner || !m_runner->IsRunning()) return TRUE;
    m_closing = true;
    if (ShowBox(LoadLangString(IDS_CONV_CLOSE_RUNNING), MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        m_closing = false;
        return FALSE;
    }
    m_state.StopRequested();
    ApplyState();
    m_runner->Stop();
    WaitUntilIdle();
    // Should another page keep the program open, this one reports again.
    m_closing = false;
    return TRUE;
}

void CDataConverter::Release() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SaveSettings();
    if (m_runner) {
        m_runner->SetClosing();
        m_runner->Stop();
        WaitUntilIdle();
        m_runner.reset();
    }
    m_state.SetBound(false);
    StopAnimation();
    ApplyState();
    QApplication::restoreOverrideCursor();
}

void CDataConverter::UpdateLanguage() {
    if (m_runner) m_runner->ReloadSettings();
    CFormPage::UpdateLanguage();
    for (IOnUpdateLangListener* listener : m_langListeners) listener->OnUpdateLang();
}

// Settings ------------------------------------------------------------------------------

void CDataConverter::LoadSettings() {
    LoadConvertPanels(ConvertSettingsPath(), SelectedSignalsPath(), m_codec, m_general->Model(), m_advanced->Model());
    m_advanced->UpdateData(false);
    // The stored type's limits: a stored trigger mode must not reach a type without trigger marks.
    m_advanced->ApplyTypeLimits(m_general->Model().type);
    m_general->ShowSettings(m_advanced->Model().splitMode != 2, true);
}

void CDataConverter::SaveSettings() {
    m_general->UpdateData(true);
    m_advanced->UpdateData(true);
    SaveConvertPanels(ConvertSettingsPath(), SelectedSignalsPath(), m_general->Model(), m_advanced->Model());
    m_general->UpdateData(false);
}
