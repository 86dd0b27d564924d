/*
 * Builds the calculator window in two passes. setupUi creates the controls, names them, nests them
 * in layouts and stores their pointers in the form's members; retranslateUi then writes the texts
 * and the dynamic properties that hold the binding rules. The nominal and the data phase group are
 * described by one table in each pass, so a change to the loop body reaches both groups. The small
 * helpers at the top keep names, alignment and minimum sizes uniform. setupUi calls retranslateUi
 * near its end, because the second pass dereferences the pointers the first one sets.
 */
#include "bittimer/BitTimerForm.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QVariant>

#include "bittimer/common/view_model/ColumnRule.h"

namespace {

// Looks the text up in the "BitTimerDlg" context and returns it unchanged when no translation is
// found. Binding rules pass through here too, so a catalogue entry that alters a rule alters the
// binding, not just the wording.
QString Tr(const char* text) { return QCoreApplication::translate("BitTimerDlg", text); }

// With `leading` false the label keeps Qt's default left alignment. That suits units such as "MHz"
// or "%", which follow their control and should stand close to it.
QLabel* FieldLabel(QWidget* parent, const char* name, bool leading = true) {
    QLabel* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Labels in front of a control stand right beside it.
    if (leading) label->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    return label;
}

// The row has no parent at first. It gets its owner when the caller passes it to addLayout, so a
// row that is created but not added would leak.
QHBoxLayout* Row(const char* name) {
    QHBoxLayout* row = new QHBoxLayout();
    row->setObjectName(QString::fromLatin1(name));
    return row;
}

// An editable box accepts values that are not in its list, as the clock and rate boxes do; the
// device and SJW boxes are limited to their options. A `minWidth` of 0 leaves the width to Qt.
QComboBox* Combo(QWidget* parent, const char* name, bool editable, int minWidth = 0) {
    QComboBox* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    if (minWidth > 0) box->setMinimumWidth(minWidth);
    return box;
}

// The expanding spacer takes the spare width of the row, so controls added before it stay packed
// together. The layout takes ownership of the spacer.
void AddStretch(QHBoxLayout* row) {
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
}

QTableView* ResultView(QWidget* parent, const char* name) {
    QTableView* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    // Wide enough for the bit rate column ("4000000 bps") at its share.
    // Below its natural height a table scrolls, so that the window fits small screens.
    view->setMinimumSize(QSize(600, 96));
    view->setStyleSheet(QString::fromLatin1("QHeaderView {\nmin-height:40px;\n}"));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Makes a click on a column header sort by that column. It also connects the header's sort
    // indicator to the sorting, and the indicator is therefore cleared only after this call.
    view->setSortingEnabled(true);
    // Until the user picks a column none is sorted (the rows come in search
    // order), so none shows an arrow.
    view->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // A lower bound for the row height in pixels, since the vertical header's sections are the
    // table's rows.
    view->verticalHeader()->setMinimumSectionSize(25);
    return view;
}

QPushButton* Button(QWidget* parent, const char* name) {
    QPushButton* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(QSize(60, 23));
    return button;
}

}  // namespace

// Meant to run once per dialog, before any member of the form is used: a second call would create
// a second set of controls and overwrite the pointers to the first. The widgets, actions and
// layouts end up under `dlg` through Qt parentage and are deleted with it. The order of the
// addWidget and addLayout calls is the order on the window, from the title strip down to the
// prompt group.
void Ui_BitTimerDlg::setupUi(QDialog* dlg) {
    // A name the caller has already given the dialog is kept.
    if (dlg->objectName().isEmpty()) dlg->setObjectName(QString::fromUtf8("BitTimerDlg"));
    dlg->setWindowModality(Qt::NonModal);
    // A starting size only. The result tables alone ask for a width of 600 pixels, more than the
    // 529 given here, and the outer layout is told below not to enforce its minimum on the window.
    dlg->resize(529, 699);
    dlg->setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    dlg->setSizeGripEnabled(false);

    actionzhCN = new QAction(dlg);
    actionzhCN->setObjectName(QString::fromUtf8("actionzhCN"));
    actionenUS = new QAction(dlg);
    actionenUS->setObjectName(QString::fromUtf8("actionenUS"));

    verticalLayout_4 = new QVBoxLayout(dlg);
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setObjectName(QString::fromUtf8("verticalLayout_4"));
    // The window sizes itself to its contents within its screen (BitTimerDlg)
    // and cannot be resized by the user.
    verticalLayout_4->setSizeConstraint(QLayout::SetNoConstraint);
    // Without margins or spacing the title strip reaches the window's edges and touches the
    // content below it.
    verticalLayout_4->setContentsMargins(0, 0, 0, 0);

    titlewidget = new QWidget(dlg);
    titlewidget->setObjectName(QString::fromUtf8("titlewidget"));
    titlewidget->setMinimumSize(QSize(0, 20));
    // 16777215 is Qt's limit for widget sizes, so the width stays free while the height is held to
    // 20 or 21 pixels.
    titlewidget->setMaximumSize(QSize(16777215, 21));
    verticalLayout_4->addWidget(titlewidget);

    contentwidget = new QWidget(dlg);
    contentwidget->setObjectName(QString::fromUtf8("contentwidget"));
    verticalLayout_2 = new QVBoxLayout(contentwidget);
    verticalLayout_2->setObjectName(QString::fromUtf8("verticalLayout_2"));

    horizontalLayout = Row("horizontalLayout");
    label = FieldLabel(contentwidget, "label", false);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    horizontalLayout->addWidget(label);
    comboBox = Combo(contentwidget, "comboBox", false);
    comboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    horizontalLayout->addWidget(comboBox);
    AddStretch(horizontalLayout);
    pushButton = Button(contentwidget, "pushButton");
    horizontalLayout->addWidget(pushButton);
    verticalLayout_2->addLayout(horizontalLayout);

    horizontalLayout_6 = Row("horizontalLayout_6");
    label_18 = FieldLabel(contentwidget, "label_18");
    horizontalLayout_6->addWidget(label_18);
    lineEdit = new QLineEdit(contentwidget);
    lineEdit->setObjectName(QString::fromUtf8("lineEdit"));
    lineEdit->setMinimumSize(QSize(150, 0));
    lineEdit->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    horizontalLayout_6->addWidget(lineEdit);
    pushButton_2 = Button(contentwidget, "pushButton_2");
    horizontalLayout_6->addWidget(pushButton_2);
    verticalLayout_2->addLayout(horizontalLayout_6);

    // The two phase groups have the same controls.
    struct Group {
        // The pointers are references to the form's members, so assigning through a Group fills
        // the member itself. Each is paired with the object name its control receives. The entries
        // are matched by position alone: two swapped labels or check boxes would still compile,
        // but would appear in each other's place.
        QGroupBox*& box;
        const char* boxName;
        QVBoxLayout*& layout;
        const char* layoutName;
        QHBoxLayout*& row1;
        const char* row1Name;
        QHBoxLayout*& row2;
        const char* row2Name;
        QLabel*& clockLabel; const char* clockLabelName;
        QComboBox*& clock; const char* clockName;
        QLabel*& mhz; const char* mhzName;
        QLabel*& rateLabel; const char* rateLabelName;
        QComboBox*& rate; const char* rateName;
        QLabel*& kbps; const char* kbpsName;
        QLabel*& diffLabel; const char* diffLabelName;
        QLineEdit*& diff; const char* diffName;
        QLabel*& percent; const char* percentName;
        QLabel*& sjwLabel; const char* sjwLabelName;
        QComboBox*& sjw; const char* sjwName;
        QLabel*& plusOne; const char* plusOneName;
        QCheckBox*& tseg2Rule; const char* tseg2RuleName;
        QCheckBox*& triple; const char* tripleName;
        QTableView*& view; const char* viewName;
    };
    // The nominal phase comes first and the data phase second, which is also their order on the
    // window. The numbers in the member names follow no common pattern between the two groups, so
    // look up the position here rather than guess from a name.
    Group groups[] = {
        {groupBoxCAN, "groupBoxCAN", verticalLayout, "verticalLayout", horizontalLayout_2, "horizontalLayout_2",
         horizontalLayout_3, "horizontalLayout_3", label_2, "label_2", comboBox_4, "comboBox_4", label_3, "label_3",
         label_6, "label_6", comboBox_5, "comboBox_5", label_16, "label_16", label_7, "label_7", lineEdit_4,
         "lineEdit_4", label_8, "label_8", label_4, "label_4", comboBox_2, "comboBox_2", label_5, "label_5",
         checkBox_2, "checkBox_2", checkBox, "checkBox", tableViewBaudList, "tableViewBaudList"},
        {groupBoxCANFDDATA, "groupBoxCANFDDATA", verticalLayout_3, "verticalLayout_3", horizontalLayout_4,
         "horizontalLayout_4", horizontalLayout_5, "horizontalLayout_5", label_15, "label_15", comboBox_7,
         "comboBox_7", label_9, "label_9", label_14, "label_14", comboBox_6, "comboBox_6", label_17, "label_17",
         label_11, "label_11", lineEdit_6, "lineEdit_6", label_13, "label_13", label_10, "label_10", comboBox_3,
         "comboBox_3", label_12, "label_12", checkBox_3, "checkBox_3", checkBox_4, "checkBox_4",
         tableViewBaudListFD, "tableViewBaudListFD"},
    };
    for (Group& g : groups) {
        g.box = new QGroupBox(contentwidget);
        g.box->setObjectName(QString::fromLatin1(g.boxName));
        g.layout = new QVBoxLayout(g.box);
        g.layout->setObjectName(QString::fromLatin1(g.layoutName));

        // The first row holds the clock, the desired rate and the allowed deviation, each as a
        // label, a control and a unit.
        g.row1 = Row(g.row1Name);
        g.clockLabel = FieldLabel(g.box, g.clockLabelName);
        g.row1->addWidget(g.clockLabel);
        g.clock = Combo(g.box, g.clockName, true, 64);
        g.row1->addWidget(g.clock);
        g.mhz = FieldLabel(g.box, g.mhzName, false);
        g.row1->addWidget(g.mhz);
        g.rateLabel = FieldLabel(g.box, g.rateLabelName);
        g.row1->addWidget(g.rateLabel);
        g.rate = Combo(g.box, g.rateName, true, 84);
        g.row1->addWidget(g.rate);
        g.kbps = FieldLabel(g.box, g.kbpsName, false);
        g.row1->addWidget(g.kbps);
        g.diffLabel = FieldLabel(g.box, g.diffLabelName);
        g.row1->addWidget(g.diffLabel);
        g.diff = new QLineEdit(g.box);
        g.diff->setObjectName(QString::fromLatin1(g.diffName));
        // Caps the width at 70 pixels, so that this short percentage field leaves the spare width
        // to the spacer at the end of the row.
        g.diff->setMaximumSize(QSize(70, 16777215));
        g.row1->addWidget(g.diff);
        g.percent = FieldLabel(g.box, g.percentName, false);
        g.row1->addWidget(g.percent);
        AddStretch(g.row1);
        g.layout->addLayout(g.row1);

        // The second row holds SJW and the two check boxes. The texts and visibility rules of
        // these controls are set in retranslateUi.
        g.row2 = Row(g.row2Name);
        g.sjwLabel = FieldLabel(g.box, g.sjwLabelName);
        g.row2->addWidget(g.sjwLabel);
        g.sjw = Combo(g.box, g.sjwName, false, 56);
        g.row2->addWidget(g.sjw);
        g.plusOne = FieldLabel(g.box, g.plusOneName, false);
        g.row2->addWidget(g.plusOne);
        g.tseg2Rule = new QCheckBox(g.box);
        g.tseg2Rule->setObjectName(QString::fromLatin1(g.tseg2RuleName));
        g.row2->addWidget(g.tseg2Rule);
        g.triple = new QCheckBox(g.box);
        g.triple->setObjectName(QString::fromLatin1(g.tripleName));
        g.row2->addWidget(g.triple);
        AddStretch(g.row2);
        g.layout->addLayout(g.row2);

        g.view = ResultView(g.box, g.viewName);
        g.layout->addWidget(g.view);
        verticalLayout_2->addWidget(g.box);
    }

    groupBoxPrompt = new QGroupBox(contentwidget);
    groupBoxPrompt->setObjectName(QString::fromUtf8("groupBoxPrompt"));
    verticalLayout_5 = new QVBoxLayout(groupBoxPrompt);
    verticalLayout_5->setObjectName(QString::fromUtf8("verticalLayout_5"));
    label_19 = new QLabel(groupBoxPrompt);
    label_19->setObjectName(QString::fromUtf8("label_19"));
    // A hint longer than the tables are wide goes on to the next line rather
    // than widen the window past the screen.
    label_19->setWordWrap(true);
    verticalLayout_5->addWidget(label_19);
    verticalLayout_2->addWidget(groupBoxPrompt);

    verticalLayout_4->addWidget(contentwidget);

    // These three rules are set as they are; every other text passes the translator.
    lineEdit->setProperty("binding.value", QVariant(QString::fromUtf8("{bit_timer_output_}")));
    // The two tolerance fields carry the same rule. What tells them apart is the group box around
    // them, whose "binding.vm" property names the nominal or the data phase table.
    lineEdit_4->setProperty("binding.value", QVariant(QString::fromUtf8("{allowdiffpercent_, Trigger = Changed}")));
    lineEdit_6->setProperty("binding.value", QVariant(QString::fromUtf8("{allowdiffpercent_, Trigger = Changed}")));

    // Has to follow the creation of all controls, since it writes to them through the member
    // pointers.
    retranslateUi(dlg);
    // Connects slots of `dlg` named on_<object name>_<signal> to the matching children. It finds
    // the children by object name, so renaming a control above can silently detach such a slot.
    QMetaObject::connectSlotsByName(dlg);
}

// Can be called again to apply another language, but it does more than swap texts: it sets the
// translated binding properties anew, empties the three line edits and puts the placeholder back
// into label_19.
void Ui_BitTimerDlg::retranslateUi(QDialog* dlg) {
    // The Chinese literals are lookup keys as well as default texts. Changing one of them detaches
    // its existing translations until the catalogue is updated too.
    dlg->setWindowTitle(Tr("波特率计算器"));
    actionzhCN->setText(Tr("中文"));
    actionzhCN->setProperty("binding.command", QVariant(Tr("{SetLanguage, Args=zh_CN}")));
    actionenUS->setText(Tr("English"));
    actionenUS->setProperty("binding.command", QVariant(Tr("{SetLanguage, Args=en_US}")));

    label->setText(Tr("设备类型："));
    comboBox->setProperty("binding.value", QVariant(Tr("{devtypeindex_}")));
    comboBox->setProperty("binding.options", QVariant(Tr("{devtypes_}")));
    pushButton->setText(Tr("计算"));
    pushButton->setProperty("binding.command", QVariant(Tr("{btncalc_}")));
    label_18->setText(Tr("输出结果："));
    lineEdit->setText(QString());
    pushButton_2->setText(Tr("复制"));
    pushButton_2->setProperty("binding.command", QVariant(Tr("{copy_bit_timer_output_}")));

    groupBoxCAN->setTitle(Tr("CAN"));
    // The group boxes name different tables here, while the controls inside them use identical
    // rules. This property is what separates nominal from data phase settings.
    groupBoxCAN->setProperty("binding.vm", QVariant(Tr("table_bit_timer")));
    groupBoxCAN->setProperty("binding.value", QVariant(Tr("{group_title_}")));
    groupBoxCANFDDATA->setTitle(Tr("CANFD"));
    groupBoxCANFDDATA->setProperty("binding.vm", QVariant(Tr("table_bit_timer_fd_data")));
    // Only the data phase group has a visibility rule; the nominal group is shown for classic CAN
    // devices as well.
    groupBoxCANFDDATA->setProperty("binding.visible", QVariant(Tr("{$devisfd_}")));
    groupBoxCANFDDATA->setProperty("binding.value", QVariant(Tr("{group_title_}")));

    // This table copies the pointers instead of referring to them, so the members must already be
    // filled. Its columns follow the control order of Group in setupUi, without the box, the
    // layouts and the names; keep the two tables in step when a control is added.
    const struct {
        QLabel* clockLabel; QComboBox* clock; QLabel* mhz; QLabel* rateLabel; QComboBox* rate; QLabel* kbps;
        QLabel* diffLabel; QLineEdit* diff; QLabel* percent; QLabel* sjwLabel; QComboBox* sjw; QLabel* plusOne;
        QCheckBox* tseg2Rule; QCheckBox* triple; QTableView* view;
    } groups[] = {
        {label_2, comboBox_4, label_3, label_6, comboBox_5, label_16, label_7, lineEdit_4, label_8, label_4,
         comboBox_2, label_5, checkBox_2, checkBox, tableViewBaudList},
        {label_15, comboBox_7, label_9, label_14, comboBox_6, label_17, label_11, lineEdit_6, label_13, label_10,
         comboBox_3, label_12, checkBox_3, checkBox_4, tableViewBaudListFD},
    };
    for (const auto& g : groups) {
        g.clockLabel->setText(Tr("时钟："));
        g.clock->setProperty("binding.value", QVariant(Tr("{canclockvalue_}")));
        g.clock->setProperty("binding.options", QVariant(Tr("{canclockoptions_}")));
        g.mhz->setText(Tr("MHz"));
        g.rateLabel->setText(Tr("波特率："));
        g.rate->setProperty("binding.value", QVariant(Tr("{bauddesired_, Trigger = Changed}")));
        g.rate->setProperty("binding.options", QVariant(Tr("{bauddesiredoptions_}")));
        g.kbps->setText(Tr("kbps"));
        g.diffLabel->setText(Tr("允许误差："));
        g.diff->setText(QString());
        g.percent->setText(Tr("%"));
        g.sjwLabel->setText(Tr("同步跳转宽度："));
        g.sjw->setProperty("binding.value", QVariant(Tr("{sjw_}")));
        g.sjw->setProperty("binding.options", QVariant(Tr("{sjwoptions_}")));
        // The listed SJW can be a register value, which is one less than the length in time
        // quanta: an entry of 3 then means 4 quanta. BitTimerFactory::ShowSjwPlusOne draws this
        // distinction per device row.
        g.plusOne->setText(Tr("+1"));
        g.plusOne->setProperty("binding.visible", QVariant(Tr("{$devshowsjwplus1_}")));
        g.tseg2Rule->setText(Tr("tseg2 >= sjw"));
        g.tseg2Rule->setProperty("binding.value", QVariant(Tr("{match_tseg2gtsjw_rule_}")));
        g.triple->setText(Tr("三次采样"));
        g.triple->setProperty("binding.value", QVariant(Tr("{triplesmp_}")));
        g.triple->setProperty("binding.visible", QVariant(Tr("{$devsupporttriplesmp_}")));
        // The column rule is translated as one string, so a translation replaces the whole rule
        // and must keep its syntax intact.
        g.view->setProperty("binding.value", QVariant(Tr(kResultColumnRule)));
    }

    groupBoxPrompt->setTitle(Tr("CAN(FD)波特率推荐设置:"));
    // Placeholder text; the binding on the next line names the source of the real hint.
    label_19->setText(Tr("TextLabel"));
    label_19->setProperty("binding.value", QVariant(Tr("{bit_timer_prompt_}")));
}
