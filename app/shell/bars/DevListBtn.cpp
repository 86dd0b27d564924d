/*
 * Fills the device-model menu from a fixed command table and turns a chosen command back into an
 * index of the model table. The button keeps the current model and connection kind only to mark
 * the menu and to pass them on with a choice; it does not change them itself. Its menu is filled
 * anew on aboutToShow, so language, offered entries and mark are those of that moment.
 */
#include "app/shell/bars/DevListBtn.h"

#include "app/shell/ids/ShellIds.h"
#include "app/config/IDeviceMgr.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"
#include "app/shell/settings/GenGlobal.h"

#include <QAction>
#include <QMenu>

// Apart from the 0, each command is looked up in the model table when the menu is filled, as its
// row supplies the caption.
const UINT kDeviceMenuCommands[15] = {32803, 32824, 32804, 32809, 32810, 32811, 32813, 32814,
                                      32815, 32841, 32842, 32840, 0,     32818, 32828};

int ChosenModelFromCommand(UINT cmd) {
    // Indexes without a model are passed over before their command id is compared, and the first
    // match wins.
    for (int i = 0; i < kDeviceModelCount; ++i)
        if (FindDeviceModel(i) && GetModelMenuCommandId(i) == static_cast<int>(cmd)) return i;
    return kDeviceModelCount;
}

UINT CurrentDeviceMenuCommand(int model, int connKind) {
    return static_cast<UINT>(GetModelMenuCommandId(DeviceMenuEntry(model, connKind)));
}

void CheckCurrentDeviceMenuItem(QMenu* popup, int model, int connKind) {
    const UINT cmd = CurrentDeviceMenuCommand(model, connKind);
    // Without a command for the device the menu is left untouched, marks included.
    if (!popup || cmd == 0) return;
    // Only the current entry carries a mark; the others show no empty box.
    for (QAction* a : popup->actions()) {
        a->setChecked(false);
        a->setCheckable(false);
    }
    for (QAction* a : popup->actions()) {
        if (a->isSeparator() || a->data().toUInt() != cmd) continue;
        a->setCheckable(true);
        a->setChecked(true);
    }
}

QMenu* BuildDeviceMenu(QWidget* parent, const DeviceChoiceOffered& offered) {
    auto* menu = new QMenu(parent);
    FillDeviceMenu(menu, offered);
    return menu;
}

void FillDeviceMenu(QMenu* menu, const DeviceChoiceOffered& offered) {
    // Clearing also drops earlier marks, so CheckCurrentDeviceMenuItem has to run after the fill,
    // as the aboutToShow handler does.
    menu->clear();
    menu->setObjectName(QString::number(IDR_DEVLIST_MENU));
    for (UINT cmd : kDeviceMenuCommands) {
        if (cmd == 0) {
            menu->addSeparator();
            continue;
        }
        const int model = ChosenModelFromCommand(cmd);
        QAction* a = menu->addAction(QString::fromStdWString(LoadLangString(GetModelNameStringId(model))));
        a->setObjectName(QString::number(cmd));
        a->setData(cmd);
        // The model index is the one the caption came from, so the handler is asked about the same
        // model that a choice would report.
        a->setEnabled(!offered || offered(model));
    }
}

CDevListBtn::CDevListBtn(QWidget* parent) : QToolButton(parent) {
    setObjectName(QString::number(ID_DEVICE_LIST));
    connect(this, &QToolButton::clicked, this, &CDevListBtn::ShowDeviceMenu);
}

BOOL CDevListBtn::CreateButton(const QString& caption) {
    setText(caption);
    setToolTip(caption);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setMinimumSize(160, 48);
    // The down arrow of a drop-down button, drawn by the style.
    setArrowType(Qt::NoArrow);
    QFont f = font();
    f.setPointSizeF(10.5);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setStyleSheet(QStringLiteral("QToolButton { padding: 4px 22px 4px 10px; }"
                                 "QToolButton::menu-indicator { subcontrol-position: right center; right: 6px; }"));
    // A menu of its own so that the style draws the drop-down mark; it is
    // rebuilt in the current language each time it opens.
    auto* marker = new QMenu(this);
    setMenu(marker);
    connect(marker, &QMenu::aboutToShow, this, [this, marker] {
        FillDeviceMenu(marker, m_offered);
        CheckCurrentDeviceMenuItem(marker, m_model, m_connKind);
    });
    // The command travels in the action's data, which FillDeviceMenu sets.
    connect(marker, &QMenu::triggered, this, [this](QAction* a) {
        if (!a->isSeparator()) OnCommandChosen(a->data().toUInt());
    });
    return TRUE;
}

void CDevListBtn::ShowDeviceMenu() {
    // There is no menu before CreateButton has run.
    if (menu()) showMenu();
}

void CDevListBtn::OnCommandChosen(UINT cmd) {
    if (cmd == 0) return;
    const int chosen = ChosenModelFromCommand(cmd);
    // The handler gets the device as it was before the choice; the button takes on a new one only
    // through SetCurrentDevice.
    if (m_onChosen) m_onChosen(m_model, m_connKind, chosen);
}
