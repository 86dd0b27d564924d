/*
 * Fills a settings page with one recording dialog per CAN channel of the current model. LoadConfig
 * rebuilds the tabs and takes each dialog from Channel, which builds it through the installed
 * factory and keeps it for later loads. The factory is shared by all pages and must be set before
 * a channel is first built, or that channel keeps an empty widget.
 */
#include "app/signals/ui/SignalRecordSetting.h"

#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceModelInfo.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace {
SignalRecordSetting::ChannelFactory& Factory() {
    static SignalRecordSetting::ChannelFactory factory;
    return factory;
}
}  // namespace

void SignalRecordSetting::SetChannelFactory(ChannelFactory factory) { Factory() = std::move(factory); }

SignalRecordSetting::SignalRecordSetting(QWidget* parent) : CFormPage(57, 228, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tabs = AddCtrl<QTabWidget>(IDC_PLACEHOLDER);
    layout->addWidget(m_tabs);
    m_channels.assign(kChannels, nullptr);
}

QWidget* SignalRecordSetting::Channel(int channel) {
    if (channel < 0 || channel >= kChannels) return nullptr;
    QWidget*& dialog = m_channels[static_cast<size_t>(channel)];
    // Built when its channel first gets a tab: a model has far fewer channels than the page can hold.
    if (!dialog) {
        dialog = Factory() ? Factory()(channel, m_tabs) : nullptr;
        if (!dialog) dialog = new QWidget(m_tabs);
        dialog->hide();
    }
    return dialog;
}

void SignalRecordSetting::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    // Channels not built yet are null, which the cast passes through.
    for (QWidget* channel : m_channels)
        if (auto* dialog = dynamic_cast<ISignalChannelDialog*>(channel)) dialog->UpdateLanguage();
}

// removeTab does not delete the page widget, so dialogs in m_channels survive a reload with their
// state.
void SignalRecordSetting::LoadConfig() {
    while (m_tabs->count() > 0) m_tabs->removeTab(0);
    const int model = GetDeviceMgr()->GetCurDevice().Model;
    const DeviceModelInfo* info = (model >= 0 && model < kDeviceModelCount) ? FindDeviceModel(model) : nullptr;
    if (!info) return;
    // A model with 30 channels would get 24 tabs, CAN0 to CAN23.
    const int count = std::min(info->Row().CanCount, kChannels);
    for (int i = 0; i < count; ++i) m_tabs->addTab(Channel(i), QStringLiteral("CAN%1").arg(i));
    for (int i = 0; i < count; ++i) {
        auto* dialog = dynamic_cast<ISignalChannelDialog*>(m_channels[i]);
        if (!dialog) continue;
        const bool connected = dialog->IsDeviceConnected();
        const bool haveDatabase = !dialog->DbcDatabaseText().isEmpty() || !dialog->A2lDatabaseText().isEmpty();
        // Connected without a database, a channel can fetch but not send.
        dialog->EnableTransfers(connected && haveDatabase, connected);
    }
}
