#include "app/device/DeviceWaitDlg.h"

#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "foundation/LangResource.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// "%s": what the device may still do once it has the command.
constexpr UINT kStrCancelOnlyStopsWaiting = 5382;
}  // namespace

CDeviceWaitDlg::CDeviceWaitDlg(QWidget* parent, UINT mayStill) : CBaseDlg(IDD, parent), m_mayStill(mayStill) {}

void CDeviceWaitDlg::BuildDialog() {
    auto* text = AddCtrl<QLabel>(IDC_TEXT);
    text->setWordWrap(true);
    text->setMinimumWidth(280);
    auto* busy = AddCtrl<QProgressBar>(IDC_BUSY);
    busy->setRange(0, 0);  // no end to show: the bar runs by itself
    busy->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(busy);
    if (m_mayStill) {
        auto* note = AddCtrl<QLabel>(IDC_COMMAND_NOTE);
        note->setWordWrap(true);
        layout->addWidget(note);
        BindRetext(note, [note, mayStill = m_mayStill] {
            note->setText(QString::fromStdWString(
                FillPlaceholders(LoadLangString(kStrCancelOnlyStopsWaiting), {LoadLangString(mayStill)})));
        });
    }
    // A taller window keeps the text on its bar and the button at the bottom.
    layout->addStretch(1);
    layout->addLayout(AddButtonRow(*this, {}, {IDCANCEL}));
    BindTemplateText(IDC_TEXT);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDeviceWaitDlg::reject);
}
