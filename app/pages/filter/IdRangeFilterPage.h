#pragma once
// What the two identifier-range filter pages share: per CAN channel a list of
// standard or extended identifier ranges, added from the mode and the two hex
// edits with their checks and limits, deleted and cleared. The mini page
// (CCanFilterKB0) and the network page (CCanFilterNetDev) differ in how they
// read and store the lists. Changes stay in the page until it is saved.
#include "app/config/CanIdRange.h"
#include "app/kit/FormPage.h"
#include "app/kit/ListEditor.h"
#include "app/pages/logic/IdRangeRules.h"

#include <optional>

// The switch and list mode the page shows: the mini page's one switch, the
// network page's switch and mode of the selected channel.
struct IdRangeSwitch {
    int Enable = 0;
    int Mode = 1;
};

class CIdRangeFilterPage : public CFormPage {
    Q_OBJECT
public:
    CIdRangeFilterPage(int pageId, int templateId, bool network, QWidget* parent = nullptr);

    const CIdRangeSlots& Slots() const { return m_slots; }
    int ChannelCount() const { return m_slots.ChannelCount(); }

protected:
    // The model's channel count (capped at 24) when the current index has a row;
    // refills the channel list and selects the first channel.
    void TakeModelChannels();
    // Shows the selected channel's slot (and, on the network page, its switch and mode).
    virtual void ShowChannel();
    int SelectedChannel() const;
    // The texts of the switch and of the list mode's label, bound after the page's field table.
    void BindSwitchTexts();

    CIdRangeSlots m_slots;

private:
    std::optional<CanIdRange> RangeFromEdits();
    void OnModeChanged();
    void OnClear();

    CListEditor<CanIdRange> m_editor;
};
