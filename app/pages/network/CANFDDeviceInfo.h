#pragma once
// Page 43: what the connected CAN FD device reports about itself (model,
// versions, serial numbers), and the device name, the buzzer and how the
// device gets the vehicle's VIN (fixed, over DoCAN with a list of request
// targets, or over DoIP). The device is asked off the UI thread at every
// load; its answer fills the fields when it comes, so a silent device never
// holds up the page. The fields show only what the device current at the load
// said: an answer of a device asked before is not shown, and a device that
// does not answer leaves them empty (or, for the device they are about, as it
// said them before), said beneath them with why.
#include "app/config/CANFDCfg.h"
#include "app/device/DeviceRequest.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

class CCANFDDeviceInfo : public CFormPage {
    Q_OBJECT
public:
    explicit CCANFDDeviceInfo(QWidget* parent = nullptr);
    ~CCANFDDeviceInfo() override;

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    static const CFieldTable<CANFDDeviceCfg>& InfoFields();
    static const CFieldTable<CANFDDeviceCfg>& BuzzerFields();
    static const CFieldTable<CANFDUdsCfg>& VinFields();
    // DevType is saved as -1: the configuration takes the model's code.
    std::vector<std::string> KeysChangedOnLoad() const override;

    // True while the device has not answered the last load's question.
    bool ReadPending() const { return m_read.Busy(); }
    const std::vector<VinRequestTarget>& Targets() const { return m_targets; }

    // What the device reported: the nine read-only fields in page order
    // (hardware, firmware, serial, model, cloud serial, kernel, boot loader,
    // FPGA, root file system); an empty text leaves the field as it was.
    using DeviceFacts = std::array<QString, 9>;
    // What one question to the device brought back.
    struct DeviceReport {
        bool present = true;    // the device manager counts a device
        bool answered = false;  // and it answered with the facts
        bool usb = false;       // a USB device: it has no Linux system to report on
        DeviceFacts facts;
    };

private:
    // Why the fields show nothing of the device, or what it said before.
    struct Silence {
        DeviceReply reply = DeviceReply::Unknown;
        DeviceReplyDetail detail;
        bool keptEarlier = false;
    };
    void ReadDeviceInfo();
    void OnDeviceFacts(const DevConnectInfo& device, const DeviceAnswer<DeviceReport>& answer);
    void ShowDeviceFacts(const DeviceFacts& facts);
    void ShowSilence();
    void UpdateVinModeEnable(bool automatic);
    int SelectedMode() const;

    std::vector<VinRequestTarget> m_targets;
    CListEditor<VinRequestTarget> m_editor;
    int m_loadedMode = 0;
    // The device the read-only fields are about, and whether they hold its answer.
    std::optional<DevConnectInfo> m_factsOf;
    bool m_answered = false;
    std::optional<Silence> m_silence;
    CDeviceRequest m_read{this};
};
