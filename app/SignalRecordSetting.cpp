/*
 * Shows one tab per CAN channel of the current device model. The channel widgets are created once
 * with the page, through a replaceable factory, and loading the configuration only chooses which
 * of them appear as tabs. It also enables their device buttons.
 */
#include "app/SignalRecordSetting.h"

#include "app/comm/IDeviceMgr.h"
#include "app/config/DeviceModelInfo.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
SignalRecordSetting::ChannelFactory& Factory() {
    static SignalRecordSetting::ChannelFactory factory;
    return factory;
}
}  // namespace

// The constructor asks the factory, so this affects only pages created afterwards.
void SignalRecordSetting::SetChannelFactory(ChannelFactory factory) { Factory() = std::move(factory); }

SignalRecordSetting::SignalRecordSetting(QWidget* parent) : CFormPage(57, 228, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<QTabWidget>(IDC_PLACEHOLDER);
    layout->addWidget(m_tabs);
    for (int i = 0; i < kChannels; ++i) {
        QWidget* channel = Factory() ? Factory()(i, m_tabs) : nullptr;
        // A plain widget stands in, so that the index in m_channels remains the channel number.
        if (!channel) channel = new QWidget(m_tabs);
        channel->hide();
        m_channels.push_back(channel);
    }
}

void SignalRecordSetting::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    for (QWidget* channel : m_channels)
        if (auto* dialog = dynamic_cast<ISignalChannelDialog*>(channel)) dialog->UpdateLanguage();
}

// removeTab does not delete the page widget, so the pointers in m_channels stay valid and can be
// added again. An unknown model leaves no tabs.
void SignalRecordSetting::LoadConfig() {
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    const int model = GetDeviceMgr()->GetCurDevice().Model;
    const DeviceModelInfo* info = (model >= 0 && model < kDeviceModelCount) ? FindDeviceModel(model) : nullptr;
    if (!info) return;
    const int count = std::min(info->Row().CanCount, kChannels);
    for (int i = 0; i < count; ++i) m_tabs->addTab(m_channels[i], QStringLiteral("CAN%1").arg(i));
    for (int i = 0; i < count; ++i) {
        auto* dialog = dynamic_cast<ISignalChannelDialog*>(m_channels[i]);
        if (!dialog) continue;
        const bool connected = dialog->IsDeviceConnected();
        // Saving needs a connection and at least one database, DBC or A2L; reading needs only the
        // connection.
        const bool haveDatabase = !dialog->DbcDatabaseText().isEmpty() || !dialog->A2lDatabaseText().isEmpty();
        if (auto* save = m_channels[i]->findChild<QPushButton*>(QString::number(IDC_SAVE_TO_DEVICE)))
            save->setEnabled(connected && haveDatabase);
        if (auto* read = m_channels[i]->findChild<QPushButton*>(QString::number(IDC_READ_FROM_DEVICE)))
            read->setEnabled(connected);
    }
}
