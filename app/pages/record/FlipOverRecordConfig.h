#pragma once
// Page 34: flip-over recording of a classic network logger. On or off, and
// per CAN channel the identifier ranges whose frames are recorded only when
// their data changed. The page keeps one list per channel between load and
// save; switching channels saves nothing.
#include "app/config/CanIdRange.h"
#include "app/config/IniChannelSections.h"
#include "app/kit/ChannelSwitcher.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"

#include <array>
#include <optional>
#include <vector>

class CFlipOverRecordConfig : public CFormPage {
    Q_OBJECT
public:
    explicit CFlipOverRecordConfig(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<FieldInfo> BoundFields() const override;
    // The switch; the ranges are the page's own lists.
    static const CFieldTable<FlipOverCfg>& Fields();

    // The range kind of a stored range: (IdS != IdL ? 1 : 0) + (Ext ? 2 : 0).
    static DWORD KindOf(const CanIdRange& r);
    const std::vector<CanIdRange>& ChannelList(int channel) const { return m_lists[static_cast<size_t>(channel)]; }
    int ChannelCount() const { return m_channelCount; }

private:
    // The range typed in the edits, checked; nothing after a message.
    std::optional<CanIdRange> RangeFromEdits();
    void OnKindChanged();

    std::array<std::vector<CanIdRange>, 24> m_lists;  // kFlipOverChannels
    int m_channelCount = 4;
    CChannelSwitcher m_channels;
    CListEditor<CanIdRange> m_editor;
};
