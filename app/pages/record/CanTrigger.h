#pragma once
// Page 13: record mode and triggers of a classic logger. Long-term,
// conditional (a start and a stop condition), pre-trigger (a list of
// conditions with frames before and time after the trigger), timed (a list
// of IDs with an interval and what to record when a period has no data) or
// none; the storage-full behaviour and the file size (and, on the network
// loggers 8 and 12, the file duration). The mini loggers' page 20 is the
// same page with the differences of CanTriggerVariant.
//
// The page keeps the conditions and both lists between load and save;
// changing the mode only changes what is shown.
#include "app/config/DeviceCfgClassic.h"
#include "app/config/DeviceCfgDTUMini.h"
#include "app/config/IniTriggerSections.h"
#include "app/kit/ComboTable.h"
#include "app/kit/FormPage.h"

#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QWidget;
class CMaskEdit;
class CReportList;

// What tells the classic page from the mini page.
struct CanTriggerVariant {
    int pageId;
    int templateId;
    bool mini;  // no key trigger, no file duration, fixed ranges, no data fields in the ID dialog
};

class CCanTrigger : public CFormPage {
    Q_OBJECT
public:
    explicit CCanTrigger(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    // The rows with the size and period minimums of the current model.
    std::vector<FieldInfo> BoundFields() const override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    // The rows: the mode, the GEN record's (the mini page's: an unknown
    // storage-full value shows the first item) and the file duration (not on the mini page).
    static const CFieldTable<TriggerSetCfg>& ModeFields();
    static const CFieldTable<ClassicGenCfg>& ClassicFields();
    static const CFieldTable<MiniGenCfg>& MiniFields();
    static const CFieldTable<std::uint16_t>& DurationFields();

    int Mode() const { return m_mode; }
    const CanIdCondition& StartCondition() const { return m_on; }
    const CanIdCondition& StopCondition() const { return m_off; }
    const std::vector<CanIdCondition>& TriggerList() const { return m_trg; }
    const std::vector<CanIdCondition>& TimerList() const { return m_timer; }

protected:
    CCanTrigger(const CanTriggerVariant& variant, QWidget* parent);

private:
    void BuildPage();
    void ApplyModelRules();
    void ReadModeButtons();
    void RefreshMode();
    void ShowGroups();
    void ShowKindChannel();
    void ShowCustomData();
    void RebuildList(int select = -1);
    void EnableModify();
    std::vector<CanIdCondition>* ModeList();

    void EditStartStop(bool stop);
    void OnAdd();
    void OnModify(int row);
    void OnDelete();
    void OnClear();
    // The ID dialog (cond edited in place); false when cancelled.
    bool RunIdDialog(CanIdCondition& cond, UINT title, bool timer);
    bool RunDiDialog(CanIdCondition& cond, int diCount);

    CanTriggerVariant m_variant;
    int m_mode = 0;
    int m_noData = 0;
    CanIdCondition m_on;
    CanIdCondition m_off;
    std::vector<CanIdCondition> m_trg;
    std::vector<CanIdCondition> m_timer;
    int m_fsizeMin = 1;
    int m_periodMin = 10;
    int m_canCount = 0;
    std::vector<ComboItem> m_kinds;

    QButtonGroup* m_modes = nullptr;
    QButtonGroup* m_noDataButtons = nullptr;
    QWidget* m_startStop = nullptr;
    QWidget* m_listBlock = nullptr;
    QWidget* m_preBox = nullptr;
    QWidget* m_timerBox = nullptr;
    CReportList* m_list = nullptr;
    CMaskEdit* m_custom = nullptr;
};
