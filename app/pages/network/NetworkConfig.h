#pragma once
// Page 25: the three network transfer channels of a classic logger (each a
// TCP server or client with local port, remote address and remote port) and
// the access point name of its mobile network.
#include "app/kit/FormPage.h"

class CNetworkConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CNetworkConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;

private:
    void ApplyRowEnabling(int channel);
    void ApplyApnVisibility();
    void ApplyApnEditable();

    bool m_apnKept = true;  // the configuration keeps an APN (GetApn answered)
};
