#pragma once
// What both time-out item dialogs share: channel, frame format, identifier
// (limited to the frame format) and period (10 ms to 24 hours), and for the
// CAN FD dialog the protocol. The two dialogs turn their records into these
// fields and back.
#include "app/kit/BaseDlg.h"

#include <cstdint>

class QComboBox;
class CRangeNumber;

class CTimeoutDetectItemBase : public CBaseDlg {
    Q_OBJECT
protected:
    struct Fields {
        int chn = 0;
        std::uint32_t id = 0;
        bool ext = false;
        bool fd = false;
        std::uint32_t period = 0;
    };
    CTimeoutDetectItemBase(int templateId, bool withProtocol, const Fields& fields, QWidget* parent);

    void BuildDialog() override;
    BOOL OnDialogInit() override;
    const Fields& Edited() const { return m_fields; }

private:
    bool Extended() const;
    void ApplyIdRange();
    void OnOk();

    bool m_withProtocol;
    Fields m_fields;
    QComboBox* m_channel = nullptr;
    QComboBox* m_format = nullptr;
    QComboBox* m_protocol = nullptr;
    CRangeNumber* m_id = nullptr;
    CRangeNumber* m_period = nullptr;
};
