#pragma once
// Page 25: the three network transfer channels of a classic logger (each a
// TCP server or client with local port, remote address and remote port) and
// the access point name of its mobile network.
#include "app/config/IniNetSections.h"
#include "app/kit/FormPage.h"
#include "app/pages/network/NetworkConfigIds.h"

#include <string>
#include <vector>

class CNetworkConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CNetworkConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;

    // The rows of channel ch (its section NET, NET1 or NET2) and of the APN.
    static const CFieldTable<NetTransChannelCfg>& ChannelFields(int ch);
    static const CFieldTable<ApnCfg>& ApnFields();

private:
    void ApplyApnVisibility();
    void ApplyApnEditable();

    bool m_apnKept = true;  // the configuration keeps an APN (GetApn answered)
};
