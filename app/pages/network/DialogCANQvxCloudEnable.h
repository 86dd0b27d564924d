#pragma once
// One CAN channel of the maker-cloud page, as a tab of page 33: whether the
// channel's data is uploaded.
#include "app/kit/CtrlHost.h"
#include "app/config/IniUploadSections.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

class QCheckBox;

class CDialogCANQvxCloudEnable : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    // The box's text is bound on textHost (the page), so that it follows its
    // language changes.
    CDialogCANQvxCloudEnable(int channel, CCtrlHost& textHost, QWidget* parent = nullptr);

    int Channel() const { return m_channel; }
    // The upload box of the channel.
    QCheckBox* UploadBox() const;

    // The same rows in every tab; "%d" in a key is the channel.
    static const CFieldTable<IotCanSourceCfg>& Fields();

private:
    int m_channel;
};
