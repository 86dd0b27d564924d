#pragma once
// What both time-out item dialogs share: channel, frame format, identifier
// (limited to the frame format) and period (10 ms to 24 hours), and for the
// CAN FD dialog the protocol. The two dialogs turn their records into these
// fields and back.
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"

#include <cstdint>

class QComboBox;
class CRangeNumber;

class CTimeoutDetectItemBase : public CBaseDlg {
    Q_OBJECT
public:
    // The watched message as both dialogs edit it.
    struct Watched {
        int chn = 0;
        std::uint32_t id = 0;
        bool ext = false;
        bool fd = false;
        std::uint32_t period = 0;
    };
    // Protocol (CAN FD dialog only), frame format, identifier and period; the
    // channel list is the model's, kept by hand.
    static const CFieldTable<Watched>& Fields(bool withProtocol);

protected:
    CTimeoutDetectItemBase(int templateId, bool withProtocol, const Watched& watched, QWidget* parent);

    void BuildDialog() override;
    BOOL OnDialogInit() override;
    const Watched& Edited() const { return m_watched; }

private:
    bool Extended() const;
    void ApplyIdRange();
    void OnOk();

    bool m_withProtocol;
    Watched m_watched;
    QComboBox* m_channel = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_protocol = nullptr;
    CRangeNumber* m_id = nullptr;
    CRangeNumber* m_period = nullptr;
};
