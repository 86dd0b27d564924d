#pragma once
// The general conversion settings (first page of the upper tab, template
// 2003): source folder, output format, target folder and naming, the time
// range picked with the two-thumb slider, the DBC files, and the two
// selections the export dialogs edit. The rules live in CGeneralSettingModel;
// this panel shows them. A refresh is a step on the user-interface thread:
// it resets the range and, when asked to rescan, hands the folder to the page,
// which scans it in the background.
#include "app/convert/GeneralSettingModel.h"
#include "app/convert/ui/ConvertListeners.h"
#include "app/kit/CtrlHost.h"

#include <QWidget>

#include <memory>
#include <string>

class ISigCodecApi;

class CGeneralSettingEx : public QWidget, public CCtrlHost, public IOnUpdateLangListener {
    Q_OBJECT
public:
    class IOnUpdateSrcPathListener {
    public:
        virtual void OnClearSrcFiles() = 0;
        virtual void OnUpdateSrcPath(const std::wstring& folder) = 0;

    protected:
        ~IOnUpdateSrcPathListener() = default;
    };
    class IOnTypeChangeListener {
    public:
        virtual void OnTypeChange(int type) = 0;

    protected:
        ~IOnTypeChangeListener() = default;
    };

    // codec: the DBC library the MAT dialog loads files with.
    explicit CGeneralSettingEx(std::shared_ptr<ISigCodecApi> codec, QWidget* parent = nullptr);

    void SetSrcPathListener(IOnUpdateSrcPathListener* listener) { m_srcListener = listener; }
    void SetTypeChangeListener(IOnTypeChangeListener* listener) { m_typeListener = listener; }

    // The snapshot; an empty target folder becomes ~/CANData here (the edit too).
    GeneralSettingInfo GetSettingInfo();
    // The info into the panel. A rescan, or another source folder, takes the
    // whole range again (a refresh); otherwise the chosen range stays.
    void ApplySettingInfo(const GeneralSettingInfo& info, bool rescan);
    // What the model already holds into the controls, then a refresh.
    void ShowSettings(bool showNaming, bool rescan);

    // The earliest and latest frame times of a scan.
    void SetTimeRange(const std::wstring& first, const std::wstring& last);
    // The range back to whole; with rescan the page scans the source folder again.
    void Refresh(bool rescan);

    // The export dialogs (modal); the timed identifiers' dialog answers OK.
    void OpenMatSetting();
    bool SelectTimerIds();
    bool HasExportIds() const { return m_model.HasExportIds(); }
    // Whether the MAT signals were chosen in the MAT settings this session
    // (else they are those the signals file held at the start).
    bool MatChosenHere() const { return m_matChosenHere; }

    // Controls into the model (true) or the model into the controls (false).
    void UpdateData(bool save);
    void OnUpdateLang() override;

    CGeneralSettingModel& Model() { return m_model; }

private:
    void ShowModel(bool showNaming);
    void UpdatePreview();
    void UpdateDbcControls();
    // The model's range on the slider and in the labels.
    void ShowRange();
    void ShowRangeTexts();
    void OnNameEdited();
    void OnTypeChosen();
    void OnRangeChanged();
    void BrowseSource();
    void BrowseTarget();
    void BrowseDbc();

    CGeneralSettingModel m_model;
    std::shared_ptr<ISigCodecApi> m_codec;
    bool m_matChosenHere = false;
    IOnUpdateSrcPathListener* m_srcListener = nullptr;
    IOnTypeChangeListener* m_typeListener = nullptr;
};
