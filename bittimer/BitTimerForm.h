/*
 * Holds the pointers to the window's controls, which setupUi fills and retranslateUi reads back.
 * They have no initial values, so nothing may be read from the form before setupUi has run. The
 * controls belong to the dialog through Qt parentage, and the form deletes none of them.
 */
#pragma once
// The calculator window's controls. Each control carries in its dynamic
// properties the binding rule that ties it to the calculator view model or to
// one of its two result tables; the form itself holds no logic.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

class Ui_BitTimerDlg {
public:
    QAction* actionzhCN;
    QAction* actionenUS;
    QVBoxLayout* verticalLayout_4;
    QWidget* titlewidget;
    QWidget* contentwidget;
    QVBoxLayout* verticalLayout_2;
    QHBoxLayout* horizontalLayout;
    QLabel* label;
    QComboBox* comboBox;
    QPushButton* pushButton;
    QHBoxLayout* horizontalLayout_6;
    QLabel* label_18;
    QLineEdit* lineEdit;
    QPushButton* pushButton_2;
    // From here to tableViewBaudList come the controls of the nominal phase.
    QGroupBox* groupBoxCAN;
    QVBoxLayout* verticalLayout;
    QHBoxLayout* horizontalLayout_2;
    QLabel* label_2;
    QComboBox* comboBox_4;
    QLabel* label_3;
    QLabel* label_6;
    QComboBox* comboBox_5;
    QLabel* label_16;
    QLabel* label_7;
    QLineEdit* lineEdit_4;
    QLabel* label_8;
    QHBoxLayout* horizontalLayout_3;
    QLabel* label_4;
    QComboBox* comboBox_2;
    QLabel* label_5;
    // checkBox_2 is the "tseg2 >= sjw" rule and checkBox the triple sampling; in the data group
    // these are checkBox_3 and checkBox_4.
    QCheckBox* checkBox_2;
    QCheckBox* checkBox;
    QTableView* tableViewBaudList;
    // The data phase counterparts, with the same roles in the same order.
    QGroupBox* groupBoxCANFDDATA;
    QVBoxLayout* verticalLayout_3;
    QHBoxLayout* horizontalLayout_4;
    QLabel* label_15;
    QComboBox* comboBox_7;
    QLabel* label_9;
    QLabel* label_14;
    QComboBox* comboBox_6;
    QLabel* label_17;
    QLabel* label_11;
    QLineEdit* lineEdit_6;
    QLabel* label_13;
    QHBoxLayout* horizontalLayout_5;
    QLabel* label_10;
    QComboBox* comboBox_3;
    QLabel* label_12;
    QCheckBox* checkBox_3;
    QCheckBox* checkBox_4;
    QTableView* tableViewBaudListFD;
    QGroupBox* groupBoxPrompt;
    QVBoxLayout* verticalLayout_5;
    QLabel* label_19;

    void setupUi(QDialog* BitTimerDlg);
    void retranslateUi(QDialog* BitTimerDlg);
};

namespace Ui {
// Supplies the type that BitTimerDlg.h forward-declares. The namespace keeps it apart from the
// dialog class of the same name.
class BitTimerDlg : public Ui_BitTimerDlg {};
}  // namespace Ui
