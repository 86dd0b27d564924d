#pragma once
// A channel combo in front of per-channel values: when the user picks
// another channel, the shown channel's controls are saved, then the new
// channel's are loaded. A page's save calls SaveShown first.
// Items are "%d" of 0..count-1 (or the given texts) with the index as value.
#include <QString>

#include <functional>

class QComboBox;

class CChannelSwitcher {
public:
    void Attach(QComboBox* combo, std::function<void(int channel)> save, std::function<void(int channel)> load);
    // Refills the combo with count channels and loads `select` (no save).
    void Fill(int count, int select = 0, std::function<QString(int)> text = {});
    int Shown() const { return m_shown; }
    int Count() const { return m_count; }
    // Writes the shown channel's controls (a page's save starts with it).
    void SaveShown();
    // Saves the shown channel and loads another, as a user's choice does.
    void Switch(int channel);

private:
    QComboBox* m_combo = nullptr;
    std::function<void(int)> m_save, m_load;
    int m_shown = -1;
    int m_count = 0;
};
