/*
 * Edits a channel bit mask through a grid of tick boxes. The boxes are all created up front, the
 * init step hides those beyond the current model's number and ticks them from the given mask, and
 * OK folds the ticks back into m_mask. Until then m_mask equals the mask passed in, so a cancelled
 * dialog changes nothing.
 */
#include "app/pages/network/DialogChnlSelect.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/DialogButtons.h"
#include "app/pages/logic/ChannelMaskRules.h"
#include "app/pages/network/DialogChnlSelectIds.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDialogChnlSelect::CDialogChnlSelect(int channelCount, UINT mask, QWidget* parent)
    : CBaseDlg(IDD_CHNL_SELECT, parent), m_count(channelCount), m_given(mask), m_mask(mask) {}

void CDialogChnlSelect::BuildDialog() {
    auto* grid = new QGridLayout;
    const auto& ids = CanChannelBoxIds();
    for (int i = 0; i < kCanChannelBoxes; ++i) {
        auto* box = AddCtrl<QCheckBox>(ids[static_cast<size_t>(i)]);
        box->setText(QString::fromStdWString(CanChannelBoxText(i)));
        grid->addWidget(box, i / 4, i % 4);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(AddOkCancelRow(*this, [this] { OnOK(); }));
}

BOOL CDialogChnlSelect::OnDialogInit() {
    const int shown = ChnlSelectShownBoxes(CDeviceCfgMgr::GetInstance()->GetCurrent());
    const auto& ids = CanChannelBoxIds();
    for (int i = 0; i < kCanChannelBoxes; ++i) {
        auto* box = Ctrl<QCheckBox>(ids[static_cast<size_t>(i)]);
        box->setVisible(i < shown);
        // Ticking does not depend on visibility: with m_given 5 and m_count 4, boxes 0 and 2 are
        // ticked even if the model shows fewer, and OnOK reads hidden boxes too.
        box->setChecked(i < m_count && (m_given >> i & 1u));
    }
    return TRUE;
}

void CDialogChnlSelect::OnOK() {
    std::array<bool, kCanChannelBoxes> ticked{};
    const auto& ids = CanChannelBoxIds();
    for (int i = 0; i < kCanChannelBoxes; ++i) ticked[static_cast<size_t>(i)] = Ctrl<QCheckBox>(ids[static_cast<size_t>(i)])->isChecked();
    m_mask = ChannelMaskFromBoxes(m_given, m_count, ticked);
    accept();
}
