#pragma once
// One SMS alarm receiver as a child window on the SMS page's tab: on/off,
// phone number, the causes that send a message and the GPS area. The
// storage causes (record full, storage fault) are offered only where the
// model has storage alarms.
#include "app/config/IniIoSections.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"

class CDialogSmsConfig : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogSmsConfig(QWidget* parent = nullptr);

    void Create() { EnsureBuilt(); }
    void LoadSettings(const SmsAlarmCfg& cfg);
    void SaveSettings(SmsAlarmCfg& cfg);
    void UpdateLanguage() override;

    // The receiver's plain rows; the keys hold the receiver's section number.
    static const CFieldTable<SmsAlarmCfg>& Fields();

protected:
    void BuildDialog() override;

private:
    void ApplyEnableRule();
    void ApplyAreaRule();
    void EditArea();

    SmsAlarmCfg m_cfg;
    bool m_storageCauses = true;
};
