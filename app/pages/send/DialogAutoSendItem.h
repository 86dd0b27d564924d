#pragma once
// One frame of the auto-send list: channel, frame format and type,
// identifier, fixed data or variables, period, count and collision check.
// Constructed with a copy of the entry; after IDOK GetMsg holds the edited one.
#include "app/config/IniChannelSections.h"
#include "app/kit/BaseDlg.h"


class CDialogAutoSendItem : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogAutoSendItem(const AutoSendMsg& msg, QWidget* parent = nullptr);
    const AutoSendMsg& GetMsg() const { return m_msg; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void ApplyDataSource();
    void ApplyCollisionCheck();
    void OnEditVariables();
    void OnOK();
    bool Extended() const;
    void ApplyIdRange();

    AutoSendMsg m_msg;
};
