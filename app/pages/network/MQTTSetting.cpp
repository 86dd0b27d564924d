/*
 * Shows and stores the MQTT settings through a single field table, which lays out the form,
 * prepares the controls and copies values both ways. The page keeps no record of its own: each
 * load and each save works on a local one.
 */
#include "app/pages/network/MQTTSetting.h"

#include "app/config/CANFDJson.h"
#include "app/config/IDeviceCfg.h"
#include "app/pages/network/MQTTSettingIds.h"

#include <QGroupBox>
#include <QVBoxLayout>

const CFieldTable<CANFDMqttCfg>& MQTTSetting::Fields() {
    using R = CANFDMqttCfg;
    // Built once and shared by all pages. The order of the rows is passed on to BuildForm along
    // with their labels.
    static const auto table = CFieldTable<R>(MqttDesc())
                                  .Check(IDC_MQTT_ENABLE, &R::Enable)
                                  .Text(IDC_MQTT_SERVER_ADDR, &R::ServerAddr).Label(IDC_MQTT_ADDR_LABEL)
                                  .Number(IDC_MQTT_SERVER_PORT, &R::ServerPort, {.min = 1, .max = 65535})
                                  .Label(IDC_MQTT_PORT_LABEL)
                                  .Text(IDC_MQTT_USER_NAME, &R::UserName).Label(IDC_MQTT_USER_LABEL)
                                  .Password(IDC_MQTT_PASSWORD, &R::Password, IDC_MQTT_SHOW_PASSWORD)
                                  .Label(IDC_MQTT_PASSWORD_LABEL)
                                  .Text(IDC_MQTT_CLIENT_ID, &R::ClientId, kMqttClientIdMaxChars)
                                  .Label(IDC_MQTT_CLIENT_LABEL)
                                  .Number(IDC_MQTT_STATUS_PERIOD, &R::StatusUploadPeriod, {.min = 0, .max = 65535})
                                  .Label(IDC_MQTT_PERIOD_LABEL);
    return table;
}

MQTTSetting::MQTTSetting(QWidget* parent) : CFormPage(IDD_MQTT_PAGE, IDD_MQTT_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = AddCtrl<QGroupBox>(IDC_MQTT_GROUP);
    BindTemplateText(IDC_MQTT_GROUP);
    // Creates the row controls, so it has to come before Prepare, which works on them.
    Fields().BuildForm(*this, group);
    group->setMaximumWidth(group->fontMetrics().averageCharWidth() * 90);
    layout->addWidget(group);
    layout->addStretch(1);
    Fields().Prepare(*this);
}

std::vector<FieldInfo> MQTTSetting::BoundFields() const { return Fields().Rows(); }

void MQTTSetting::LoadConfig() {
    CANFDMqttCfg cfg;  // a fresh record: address "0.0.0.0", the rest empty or 0
    CurCfg()->GetMqtt(&cfg);
    Fields().Load(*this, cfg);
}

void MQTTSetting::SaveConfig() {
    CANFDMqttCfg cfg;
    // Starts from a new record instead of the stored one, so a member without a row in the table
    // would be written with its default.
    Fields().Save(*this, cfg);
    CurCfg()->SetMqtt(&cfg);
}
