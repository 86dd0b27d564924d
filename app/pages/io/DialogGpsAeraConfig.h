#pragma once
// One circular GPS area (inside or outside, centre and radius), edited
// modally. OK checks latitude, longitude and radius in that order and keeps
// the dialog open with a message at the first that is out of range.
//   CDialogGpsAeraConfig dlg(this);
//   dlg.SetArea(area);
//   if (dlg.DoModal() == IDOK) area = dlg.Area();
#include "app/config/IniIoSections.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"

class CDialogGpsAeraConfig : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogGpsAeraConfig(QWidget* parent = nullptr);

    void SetArea(const GpsAreaCfg& area) { m_area = area; }
    const GpsAreaCfg& Area() const { return m_area; }

    // The area's rows as typed; OK checks and formats the numbers.
    static const CFieldTable<GpsAreaCfg>& Fields();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void accept() override;

private:
    GpsAreaCfg m_area;
};
