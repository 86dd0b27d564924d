#pragma once
// Page 49, the MQTT page: its ids, shared with its tests.
constexpr int IDD_MQTT_PAGE = 49;
constexpr int IDD_MQTT_TEMPLATE = 209;

constexpr int IDC_MQTT_ENABLE = 1192;         // "使能"
constexpr int IDC_MQTT_SERVER_ADDR = 1644;
constexpr int IDC_MQTT_SERVER_PORT = 1642;    // 1..65535
constexpr int IDC_MQTT_USER_NAME = 21003;
constexpr int IDC_MQTT_PASSWORD = 1643;
constexpr int IDC_MQTT_CLIENT_ID = 1645;      // at most 127 characters
constexpr int IDC_MQTT_STATUS_PERIOD = 1773;  // 0..65535
constexpr int IDC_MQTT_SHOW_PASSWORD = 1734;  // "显示密码"
// The group box and the labels (template texts only).
constexpr int IDC_MQTT_GROUP = 9001;          // "MQTT配置"
constexpr int IDC_MQTT_ADDR_LABEL = 9002;
constexpr int IDC_MQTT_PORT_LABEL = 9003;
constexpr int IDC_MQTT_USER_LABEL = 9004;
constexpr int IDC_MQTT_PASSWORD_LABEL = 9005;
constexpr int IDC_MQTT_CLIENT_LABEL = 9006;
constexpr int IDC_MQTT_PERIOD_LABEL = 9007;

constexpr int kMqttClientIdMaxChars = 127;
