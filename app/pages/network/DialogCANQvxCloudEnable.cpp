#include "app/pages/network/DialogCANQvxCloudEnable.h"

#include "app/pages/network/QvxCouldConfigIds.h"

#include <QCheckBox>
#include <QVBoxLayout>

CDialogCANQvxCloudEnable::CDialogCANQvxCloudEnable(int channel, CCtrlHost& textHost, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_QVX_CLOUD_CAN_TEMPLATE), m_channel(channel) {
    setObjectName(QString::number(IDD_QVX_CLOUD_CAN_TEMPLATE));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_QC_CAN_UPLOAD));
    layout->addStretch(1);
    // The table's rows need no preparing here: the box's only text is the page's.
    textHost.BindText(UploadBox(), IDS_QC_CAN_UPLOAD);
}

const CFieldTable<IotCanSourceCfg>& CDialogCANQvxCloudEnable::Fields() {
    // One channel's box: the channel's entry of the upload record's CAN keys.
    static const auto table =
        CFieldTable<IotCanSourceCfg>(IotCanSourceDesc()).Check(IDC_QC_CAN_UPLOAD, &IotCanSourceCfg::Upload);
    return table;
}

QCheckBox* CDialogCANQvxCloudEnable::UploadBox() const { return Ctrl<QCheckBox>(IDC_QC_CAN_UPLOAD); }
