#pragma once
// The mobile network switch of a CAN FD logger, as a tab of the network page.
#include "app/kit/CtrlHost.h"
#include "app/kit/FieldTable.h"

#include <QWidget>

class CDialogNicMobileConfig : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    explicit CDialogNicMobileConfig(QWidget* parent = nullptr);

    static const CFieldTable<int>& Fields();

    void SetReadOnly(bool on) { m_readOnly = on; }
    void SetMobileEnable(int on) { m_enable = on; }
    int MobileEnable();
    void RefreshControls();
    void UpdateLanguage() { ApplyTexts(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_enable = 0;
    bool m_readOnly = false;
};
