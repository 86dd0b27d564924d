#pragma once
// One daily time window of a channel, inside or outside of which data pass.
// The title, when given, is the caption; after IDOK GetFilter holds the
// edited filter. A window that does not end after it starts is refused.
//   CTimePeriondConfigDlg dlg(LoadLangString(650), channelCount, this);
//   if (dlg.DoModal() == IDOK) row.period = dlg.GetFilter();
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"
#include "app/pages/logic/TimePeriodFilter.h"

#include <string>

class CTimePeriondConfigDlg : public CBaseDlg {
    Q_OBJECT
public:
    // A new filter (all fields 0).
    CTimePeriondConfigDlg(const std::wstring& title, int channelCount, QWidget* parent = nullptr);
    CTimePeriondConfigDlg(const TimePeriodFilter& filter, const std::wstring& title, int channelCount,
                          QWidget* parent = nullptr);
    const TimePeriodFilter& GetFilter() const { return m_filter; }

    void UpdateLanguage() override;

    // The condition; the channel list is made from the caller's count and the
    // times are no table rows.
    static const CFieldTable<TimePeriodFilter>& Fields();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void OnOK();

    TimePeriodFilter m_filter;
    std::wstring m_title;
    int m_count;
};
