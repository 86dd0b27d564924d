#pragma once
// The signal-recording page: one tab per CAN channel of the current model,
// each holding that channel's signal-recording dialog.
#include "app/kit/FormPage.h"

#include <QString>

#include <functional>
#include <vector>

class QTabWidget;

// What the page asks of a channel dialog.
class ISignalChannelDialog {
public:
    virtual ~ISignalChannelDialog() = default;
    virtual bool IsDeviceConnected() const = 0;
    virtual QString DbcDatabaseText() const = 0;
    virtual QString A2lDatabaseText() const = 0;
    // The buttons that send the channel's set-up to the device and fetch it back.
    virtual void EnableTransfers(bool send, bool fetch) = 0;
    // The language changed: the dialog takes the new texts.
    virtual void UpdateLanguage() {}
};

class SignalRecordSetting : public CFormPage {
    Q_OBJECT
public:
    static constexpr int kChannels = 24;
    static constexpr int IDC_PLACEHOLDER = 1689;

    // Builds the dialog of one channel (0..23); the signal module installs it.
    using ChannelFactory = std::function<QWidget*(int channel, QWidget* parent)>;
    static void SetChannelFactory(ChannelFactory factory);

    explicit SignalRecordSetting(QWidget* parent = nullptr);
    // One tab "CAN<n>" per CAN channel of the device manager's current model.
    void LoadConfig() override;
    // Also the channel dialogs, which are not dialogs of their own.
    void UpdateLanguage() override;
    QTabWidget* Tabs() const { return m_tabs; }
    // The dialog of a channel (0..23), built on first use; null outside.
    QWidget* Channel(int channel);

private:
    QTabWidget* m_tabs;
    std::vector<QWidget*> m_channels;
};
