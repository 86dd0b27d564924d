#pragma once
// Page 33: the cloud service of the TERVIX loggers that reach the cloud: on
// or off, a custom server, the data sources uploaded (each CAN channel on a
// tab of its own, LIN, the digital inputs, GPS), the upload mode with its
// compression, the bound interface and the clock synchronisation. Follows
// the source pages: a source switched off there is greyed and unticked here.
#include "foundation/EventBus.h"
#include "app/config/IniUploadSections.h"
#include "app/kit/FormPage.h"

#include <QString>

#include <string>
#include <vector>

class CDialogCANQvxCloudEnable;
class CTabHost;
class QCheckBox;

// Rows over the upload record (the CAN channels' boxes are the tabs' own) and
// over the upload mode with its compression.
class CQvxCouldConfig : public CFormPage, public IEventListener {
    Q_OBJECT
public:
    explicit CQvxCouldConfig(QWidget* parent = nullptr);
    ~CQvxCouldConfig() override;

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    void OnEvent(int topic, int a, int b) override;

    // The tab of CAN channel i, and its upload box.
    CDialogCANQvxCloudEnable* Channel(int channel) const;
    QCheckBox* CanBox(int channel) const;
    CTabHost* Tabs() const { return m_tabs; }

    static const CFieldTable<IotCfg>& Fields();
    static const CFieldTable<UploadCompressCfg>& UploadFields();

private:
    void ReadModelState();
    void FillUploadModes();
    void ApplyServerEnabling();
    void ApplySyncEnabling();
    void ApplyUploadEnabling();
    // The interval and tolerance edits, and what a load showed in them.
    void ShowStoredSync(const IotCfg& iot);
    void KeepUneditedSync(IotCfg& iot);
    // The user switched the synchronisation (or the cloud) on: the edits take their range.
    void CommitSyncEdits();

    CTabHost* m_tabs = nullptr;
    int m_canCount = 0;
    int m_diCount = 0;
    bool m_gps = false;
    bool m_uploadOptions = false;
    bool m_mobile = false;
    int m_modeRows = 2;
    int m_cloudLink = 1;  // 1 unless the device is reached through the cloud
    bool m_cloudOn = false;       // the cloud service was on when loaded
    bool m_modeShown = true;      // the stored upload mode is one the model offers
    bool m_uploadKept = true;     // the configuration keeps the upload mode and compression
    bool m_syncKept = true;       // the configuration keeps the clock synchronisation
    // The interval and tolerance as loaded, and their texts then: a text the
    // user has not changed saves the number loaded, also outside the range.
    int m_loadedInterval = 0;
    int m_loadedTolerance = 0;
    QString m_shownInterval;
    QString m_shownTolerance;
};
