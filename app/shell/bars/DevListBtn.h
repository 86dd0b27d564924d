#pragma once
// The tool-bar button that shows the device-model menu and hands the chosen
// model to its owner.
#include "platform/WinTypes.h"

#include <QToolButton>

#include <functional>

class QMenu;

// Menu commands of the device menu, in menu order; 0 is the separator.
extern const UINT kDeviceMenuCommands[15];

// The model-table index whose menu command is cmd (rows 0..24); 25 when none.
int ChosenModelFromCommand(UINT cmd);
// The menu command that stands for the current device: the model's own entry
// over USB, the cloud entry for a cloud device, the network entry otherwise;
// a network model without a device also stands under the network entry.
UINT CurrentDeviceMenuCommand(int model, int connKind);
// Checks that entry and unchecks all others.
void CheckCurrentDeviceMenuItem(QMenu* popup, int model, int connKind);
// Whether an entry of the menu can be chosen, by the model it chooses (13 and
// 14: the network and cloud device entries); every entry when none is given.
using DeviceChoiceOffered = std::function<bool(int chosenModel)>;
// The device menu in the current language (actions carry their command as data).
QMenu* BuildDeviceMenu(QWidget* parent, const DeviceChoiceOffered& offered = {});
// Empties the menu and fills it with the device entries.
void FillDeviceMenu(QMenu* menu, const DeviceChoiceOffered& offered = {});

class CDevListBtn : public QToolButton {
    Q_OBJECT
public:
    using ChosenHandler = std::function<void(int currentModel, int currentKind, int chosenModel)>;

    explicit CDevListBtn(QWidget* parent = nullptr);
    // Caption and tooltip, id 32800, drop-down style, bold font.
    BOOL CreateButton(const QString& caption);
    void SetChosenHandler(ChosenHandler handler) { m_onChosen = std::move(handler); }
    // Which entries of the menu can be chosen (those whose dialog is there).
    void SetChoiceOffered(DeviceChoiceOffered offered) { m_offered = std::move(offered); }
    // The device the user has chosen: the menu marks it, and a choice is
    // handed on together with it.
    void SetCurrentDevice(int model, int connKind) {
        m_model = model;
        m_connKind = connKind;
    }
    // Shows the menu below the button and hands on the choice.
    void ShowDeviceMenu();
    // What a chosen command leads to (ShowDeviceMenu after the menu closed).
    void OnCommandChosen(UINT cmd);

private:
    ChosenHandler m_onChosen;
    DeviceChoiceOffered m_offered;
    int m_model = 0;
    int m_connKind = 1;  // USB
};
