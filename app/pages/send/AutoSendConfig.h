#pragma once
// Page 37: the frames a classic USB logger sends by itself (up to 64), each
// on one channel with a period and a count, fixed data or variables, and the
// send time-out. The page keeps a copy of the list between load and save.
#include "app/config/IniChannelSections.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <vector>

class CAutoSendConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CAutoSendConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override { return Fields().Rows(); }

    static const CFieldTable<AutoSendCfg>& Fields();

    const std::vector<AutoSendMsg>& Entries() const { return m_entries; }

private:
    AutoSendCfg m_cfg;
    std::vector<AutoSendMsg> m_entries;
    CListEditor<AutoSendMsg> m_editor;
};
