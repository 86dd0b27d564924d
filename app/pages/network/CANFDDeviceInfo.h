#pragma once
// Page 43: what the connected CAN FD device reports about itself (model,
// versions, serial numbers), and the device name, the buzzer and how the
// device gets the vehicle's VIN (fixed, over DoCAN with a list of request
// targets, or over DoIP). The device is asked off the UI thread at every
// load; its answer fills the fields when it comes, so a silent device never
// holds up the page.
#include "app/config/CANFDCfg.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <QString>

#include <array>
#include <atomic>
#include <thread>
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
    bool ReadPending() const { return m_reading.load(); }
    const std::vector<VinRequestTarget>& Targets() const { return m_targets; }

    // What the device reported: the nine read-only fields in page order
    // (hardware, firmware, serial, model, cloud serial, kernel, boot loader,
    // FPGA, root file system); an empty text leaves the field as it was.
    using DeviceFacts = std::array<QString, 9>;

private:
    void ReadDeviceInfo();
    void ShowDeviceFacts(const DeviceFacts& facts);
    void UpdateVinModeEnable(bool automatic);
    int SelectedMode() const;

    std::vector<VinRequestTarget> m_targets;
    CListEditor<VinRequestTarget> m_editor;
    int m_loadedMode = 0;
    std::thread m_reader;
    std::atomic<bool> m_reading{false};
};
