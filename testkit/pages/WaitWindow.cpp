/*
 * Polls every 20 ms from a Qt timer for a visible device wait window, keeps the text of its
 * command note, and presses its Cancel once.
 */
#include "testkit/pages/WaitWindow.h"

#include "app/device/DeviceWaitDlg.h"
#include "app/kit/MessageBoxHost.h"
#include "testkit/pages/DialogInput.h"
#include "testkit/pages/PageChecks.h"

#include <QApplication>
#include <QLabel>

namespace testkit {

CWaitWindowCanceller::CWaitWindowCanceller(std::function<bool()> ready, std::string shot) {
    QObject::connect(&m_timer, &QTimer::timeout, [this, ready = std::move(ready), shot = std::move(shot)] {
        if (m_pressed || !ready()) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* wait = qobject_cast<CDeviceWaitDlg*>(top);
            if (!wait || !wait->isVisible()) continue;
            if (auto* note = wait->findChild<QLabel*>(QString::number(CDeviceWaitDlg::IDC_COMMAND_NOTE)))
                m_note = note->text().toStdWString();
            if (!shot.empty()) ShotIfAsked(wait, shot);
            // Set before the click, so a timer tick that runs while the click is being handled
            // returns at once and cannot press again.
            m_pressed = true;
            ClickIn(wait, IDCANCEL);
            return;
        }
    });
    m_timer.start(20);
}

}  // namespace testkit
