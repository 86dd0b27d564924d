#pragma once
// One frame of the auto-send list: channel, frame format and type,
// identifier, fixed data or variables, period, count and collision check.
// Constructed with a copy of the entry; after IDOK GetMsg holds the edited one.
#include "app/config/IniChannelSections.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"


class CDialogAutoSendItem : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogAutoSendItem(const AutoSendMsg& msg, QWidget* parent = nullptr);
    const AutoSendMsg& GetMsg() const { return m_msg; }

    // The entry's plain rows (the period); the others depend on one another.
    static const CFieldTable<AutoSendMsg>& Fields();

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
