/*
 * Lets one set of controls serve several channels: picking another in the combo saves the shown
 * one, then loads the new one. Attach must run first, as the other methods use its combo.
 */
#include "app/kit/ChannelSwitcher.h"

#include "app/kit/CtrlUtility.h"

#include <QComboBox>
#include <QSignalBlocker>

void CChannelSwitcher::Attach(QComboBox* combo, std::function<void(int)> save, std::function<void(int)> load) {
    m_combo = combo;
    m_save = std::move(save);
    m_load = std::move(load);
    QObject::connect(combo, qOverload<int>(&QComboBox::activated), combo,
                     [this](int) { Switch(static_cast<int>(GetComboSelData(m_combo))); });
}

void CChannelSwitcher::Fill(int count, int select, std::function<QString(int)> text) {
    m_count = count;
    {
        const QSignalBlocker quiet(m_combo);
        m_combo->clear();
        for (int i = 0; i < count; ++i) AddComboItem(m_combo, i, text ? text(i) : QString::number(i));
        SelectComboByData(m_combo, select);
    }
    // The former channel is not saved here; call SaveShown beforehand to keep its edits. With no
    // channels, -1 turns saving off.
    m_shown = count > 0 ? static_cast<int>(GetComboSelData(m_combo)) : -1;
    if (m_shown >= 0 && m_load) m_load(m_shown);
}

void CChannelSwitcher::SaveShown() {
    if (m_shown >= 0 && m_save) m_save(m_shown);
}

void CChannelSwitcher::Switch(int channel) {
    if (channel < 0 || channel >= m_count) return;
    // Picking the shown channel again neither saves nor loads, so edits in the controls survive.
    if (channel != m_shown) {
        SaveShown();
        m_shown = channel;
        if (m_load) m_load(channel);
    }
    const QSignalBlocker quiet(m_combo);
    SelectComboByData(m_combo, channel);
}
