#pragma once
// The advanced conversion settings (second page of the upper tab, template
// 2004): how output files are split, time stamps, trigger marks, extraction
// around triggers and the failure strategy. The rules live in
// CAdvancedSettingModel; this panel shows them.
#include "app/convert/AdvancedSettingModel.h"
#include "app/convert/ui/ConvertListeners.h"
#include "app/kit/CtrlHost.h"

#include <QString>
#include <QWidget>

class QButtonGroup;

class CAdvancedSetting : public QWidget, public CCtrlHost, public IOnUpdateLangListener {
    Q_OBJECT
public:
    explicit CAdvancedSetting(QWidget* parent = nullptr);

    AdvancedSettingInfo GetSettingInfo() const { return m_model.GetSettingInfo(); }
    void ApplySettingInfo(const AdvancedSettingInfo& info);

    // The limits of the output type: its maximum rows, then the panel's
    // labels and enabled controls. Nothing for a type outside 0..11.
    void ApplyTypeLimits(int type);
    // Keeps the frame count within 10,000 .. maximum rows; a correction is
    // shown in a message box and remembered until TakeCorrection.
    void ValidateFrameCount();
    bool TakeCorrection() { return m_model.TakeCorrection(); }

    // Controls into the model (true) or the model into the controls (false).
    void UpdateData(bool save);

    void OnUpdateLang() override;

    CAdvancedSettingModel& Model() { return m_model; }
    const CAdvancedSettingModel& Model() const { return m_model; }

private:
    void ShowTypeControls(const CAdvancedSettingModel::TypeControls& controls);
    void OnTriggerIdEdited(const QString& text);
    void OnTriggerTextEdited(const QString& text);

    CAdvancedSettingModel m_model;
    QButtonGroup* m_split;
    QButtonGroup* m_time;
    QButtonGroup* m_trigger;
    QButtonGroup* m_fail;
    int m_type = -1;  // the output type whose limits are shown
    QString m_lastTriggerId;
    QString m_lastTriggerText;
};
