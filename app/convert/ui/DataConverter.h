#pragma once
// Page 14: record-file conversion. The user picks folders, format and
// options on two panels, sees the record files of the source folder with
// their times, and converts them with progress and messages. The export
// library does the work on the runner's threads; this page only ever
// touches its widgets from the user-interface thread, and one state
// (idle, scanning, converting, stopping) decides what may be pressed.
#include "app/convert/ConvertPageState.h"
#include "app/convert/ConvertRunner.h"
#include "app/convert/ui/FileListDlg.h"
#include "app/convert/ui/GeneralSettingEx.h"
#include "app/kit/FormPage.h"

#include <memory>
#include <string>
#include <vector>

class CAdvancedSetting;
class CInfoDisplayDlg;
class CTabHost;
class QProgressBar;
class QPushButton;

class CDataConverter : public CFormPage,
                       public CGeneralSettingEx::IOnUpdateSrcPathListener,
                       public CGeneralSettingEx::IOnTypeChangeListener,
                       public CFileListDlg::IOnItemStateChangedListener {
    Q_OBJECT
public:
    // The export library and the DBC library of the program folder.
    explicit CDataConverter(QWidget* parent = nullptr);
    // The conversion manager from factory, DBC files through codec (tests give fakes).
    CDataConverter(QWidget* parent, FrameXportFactory factory, std::shared_ptr<ISigCodecApi> codec);
    ~CDataConverter() override;

    void Release() override;
    void UpdateLanguage() override;
    BOOL CanClose() override;

    void OnClearSrcFiles() override;
    void OnUpdateSrcPath(const std::wstring& folder) override;
    void OnTypeChange(int type) override;
    void OnItemStateChanged(int row, int checked) override;

    void OnStartConvert();
    void OnStopConvert();
    // config.ini and signals.txt into the panels, and back.
    void LoadSettings();
    void SaveSettings();

    const CConvertPageState& State() const { return m_state; }
    const FrameXportParams& Params() const { return m_params; }
    CGeneralSettingEx* General() const { return m_general; }
    CAdvancedSetting* Advanced() const { return m_advanced; }
    CFileListDlg* FileList() const { return m_fileList; }
    CInfoDisplayDlg* InfoPanel() const { return m_info; }
    CTabHost* UpperTabs() const { return m_upper; }
    CTabHost* LowerTabs() const { return m_lower; }

    // The scan animation's timer (500 ms) on this page.
    static constexpr int kAnimationTimer = 1;

private:
    void OnInitialUpdate();
    void BindRunner();
    void ApplyState();
    void ApplyTypeLimits();
    bool MayLeaveUpper(int from, int to);
    void OnUpperSwitched(int to);
    void ShowLower(int index);
    void StartAnimation();
    void StopAnimation();
    void OnProgress(int percent);
    void OnMessages(const QStringList& texts);
    void OnScanFinished(const SourceScanResult& result);
    void OnRunFinished(int code, qint64 elapsedMs, bool stoppedByUser);
    int ShowBox(const std::wstring& text, UINT style);
    // Keeps the event loop turning (modally) until no scan or run is going on.
    void WaitUntilIdle();

    FrameXportFactory m_factory;
    std::shared_ptr<ISigCodecApi> m_codecApi;
    CDbcHandle m_codec;  // the page's codec: the stored DBC files go into it
    std::unique_ptr<CConvertRunner> m_runner;
    CConvertPageState m_state;
    FrameXportParams m_params;  // the file selection lives here between runs
    std::wstring m_sourceFolder;
    std::wstring m_targetFolder;  // of the running conversion
    bool m_closing = false;
    int m_animation = 0;
    std::vector<IOnUpdateLangListener*> m_langListeners;

    CTabHost* m_upper = nullptr;
    CTabHost* m_lower = nullptr;
    CGeneralSettingEx* m_general = nullptr;
    CAdvancedSetting* m_advanced = nullptr;
    CFileListDlg* m_fileList = nullptr;
    CInfoDisplayDlg* m_info = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QProgressBar* m_progress = nullptr;
};
