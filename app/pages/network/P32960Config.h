#pragma once
// Page 41: GB/T 32960 vehicle data reporting of the USB loggers: two
// reporting servers, the VIN, the SIM card's ICCID, the reporting periods,
// and the JSON reporting document, sent to the device from a file or fetched
// from it into a file.
#include "app/config/IniUploadSections.h"
#include "app/kit/FormPage.h"

class CP32960Config : public CFormPage {
    Q_OBJECT
public:
    explicit CP32960Config(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;

    static const CFieldTable<P32960Cfg>& Fields();

private:
    void ApplyServerEditable(int server);
    void ApplyIccidShown();
    void OnBrowse();
    void OnDownload();
    void OnFetch();
    // False, after saying so, when no device is there to talk to.
    bool DeviceConnected();

    P32960Cfg m_cfg;  // working copy: FromDev and the encrypt words stay as loaded
};
