/*
 * Shows a copy of the MAT selection, m_info, and writes the user's choice back into that copy on
 * OK. BuildDialog lays out and connects the controls, OnDialogInit sets them from m_info and
 * leaves the tree to a timer, and Browse replaces the loaded files and refills the tree at once.
 * m_filled tells accept whether the tree already stands for the codec in m_info. The raw name
 * bytes travel with the tree items, so the choice goes back in the DBC's own spelling and not as
 * displayed.
 */
#include "app/convert/ui/MatFileSettingDialog.h"

#include "platform/FileUtil.h"
#include "platform/PathText.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/convert/ui/MatFileSettingDialogIds.h"
#include "app/convert/ui/ExportTreeOptions.h"
#include "app/kit/CheckTree.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/UiSeams.h"
#include "platform/CodePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>

namespace {

constexpr ComboItem kMatFileSettingDialogProtocols[] = {{0, IDS_MAT_J1939}, {1, IDS_MAT_PLAIN}};
// The raw name bytes of a message or signal: names are legacy text, kept as the DBC file has them.
constexpr int kRawNameRole = Qt::UserRole + 1;

// For display only: RawName reads the stored bytes back from the item instead of converting this
// text again.
QString ShownName(const std::string& raw) { return QString::fromStdWString(plat::LegacyToWide(raw)); }
std::string RawName(const QTreeWidgetItem* item) { return item->data(0, kRawNameRole).toByteArray().toStdString(); }

}  // namespace

CMatFileSettingDialog::CMatFileSettingDialog(std::shared_ptr<ISigCodecApi> codec, QWidget* parent)
    : CBaseDlg(IDD_MAT_SETTING, parent), m_codec(std::move(codec)) {}

// The timer's callback holds this dialog's pointer, so a pending fill must not outlive it, even
// when the dialog is destroyed without OnDialogDestroy.
CMatFileSettingDialog::~CMatFileSettingDialog() { GetTimerHost().KillTimer(this, kMatFillTimer); }

void CMatFileSettingDialog::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(AddCtrl<QLabel>(IDC_MAT_DBC_LABEL), 0, 0);
    auto* path = AddCtrl<QLineEdit>(IDC_MAT_DBC);
    // What Browse loaded: typing another path here would not load it.
    path->setReadOnly(true);
    // Room for 48 letters: with an x of 7 pixels the field is at least 336 pixels wide.
    path->setMinimumWidth(path->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
    top->addWidget(path, 0, 1);
    top->addWidget(AddCtrl<QPushButton>(IDC_MAT_BROWSE), 0, 2);
    top->addWidget(AddCtrl<QLabel>(IDC_MAT_PROTOCOL_LABEL), 1, 0);
    auto* protocolRow = new QHBoxLayout;
    protocolRow->addWidget(AddCtrl<QComboBox>(IDC_MAT_PROTOCOL));
    protocolRow->addStretch(1);
    top->addLayout(protocolRow, 1, 1, 1, 2);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    m_tree = AddCtrl<CCheckTree>(IDC_MAT_TREE);
    m_tree->setMinimumHeight(260);
    layout->addWidget(m_tree, 1);

    auto* options = new QHBoxLayout;
    options->addWidget(AddCtrl<QCheckBox>(IDC_MAT_SELECT_ALL));
    options->addWidget(AddCtrl<QCheckBox>(IDC_MAT_EXPAND_ALL));
    options->addStretch(1);
    options->addWidget(AddCtrl<QCheckBox>(IDC_MAT_STEP_ENABLE));
    auto* step = AddCtrl<CRangeNumber>(IDC_MAT_STEP);
    // Zero is allowed although it stands for "no step" in m_info.
    step->SetRule({.min = 0, .max = INT_MAX, .clamp = NumberRule::Clamp::OnLeaving});
    step->setMaximumWidth(step->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
    options->addWidget(step);
    options->addWidget(AddCtrl<QLabel>(IDC_MAT_STEP_UNIT));
    layout->addLayout(options);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(AddCtrl<QPushButton>(IDC_MAT_OK), QDialogButtonBox::AcceptRole);
    buttons->addButton(AddCtrl<QPushButton>(IDC_MAT_CANCEL), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    for (int id : {IDC_MAT_DBC_LABEL, IDC_MAT_BROWSE, IDC_MAT_PROTOCOL_LABEL, IDC_MAT_SELECT_ALL, IDC_MAT_EXPAND_ALL,
                   IDC_MAT_STEP_ENABLE, IDC_MAT_STEP_UNIT, IDC_MAT_OK, IDC_MAT_CANCEL})
        BindTemplateText(id);
    // The two rows carry 0 and 1 as data, the values WriteControls selects by.
    BindCombo(IDC_MAT_PROTOCOL, kMatFileSettingDialogProtocols, 1);

    // accept is virtual, so the override below runs although the base's name is connected.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Ctrl<QPushButton>(IDC_MAT_BROWSE), &QPushButton::clicked, this, &CMatFileSettingDialog::Browse);
    // The protocol goes into m_info at once, because WriteControls sets the combo from m_info
    // after a browse and would undo a choice held only by the control. The activated signal comes
    // from the user alone, so that call does not lead back here.
    connect(Ctrl<QComboBox>(IDC_MAT_PROTOCOL), qOverload<int>(&QComboBox::activated), this, [this] {
        SetMatProtocol(m_info, static_cast<int>(GetComboSelData(Ctrl<QComboBox>(IDC_MAT_PROTOCOL))));
    });
    connect(Ctrl<QCheckBox>(IDC_MAT_STEP_ENABLE), &QCheckBox::clicked, this, &CMatFileSettingDialog::ShowStepControls);
    ConnectTreeOptions(*this, m_tree, IDC_MAT_SELECT_ALL, IDC_MAT_EXPAND_ALL);
}

BOOL CMatFileSettingDialog::OnDialogInit() {
    Ctrl<QCheckBox>(IDC_MAT_SELECT_ALL)->setChecked(true);
    Ctrl<QCheckBox>(IDC_MAT_EXPAND_ALL)->setChecked(true);
    const bool step = m_info.matStep != 0;
    // A step of 0 clears the box and empties the field; a step of 5 checks the box and shows "5".
    Ctrl<QCheckBox>(IDC_MAT_STEP_ENABLE)->setChecked(step);
    Ctrl<QLineEdit>(IDC_MAT_STEP)->setText(step ? QString::number(m_info.matStep) : QString());
    // Needed here because the box reports only clicks, not setChecked.
    ShowStepControls();
    WriteControls();
    m_tree->clear();
    m_filled = false;
    // The tree of a large DBC takes a moment: the dialog shows first.
    GetTimerHost().SetTimer(this, kMatFillTimer, 100, [this] {
        // Stopped first so that the fill happens once: another one would rebuild the tree from
        // m_info and lose the checks made since.
        GetTimerHost().KillTimer(this, kMatFillTimer);
        FillTree();
    });
    return TRUE;
}

BOOL CMatFileSettingDialog::OnDialogDestroy() {
    // A dialog closed within the 100 ms must not be filled afterwards.
    GetTimerHost().KillTimer(this, kMatFillTimer);
    return TRUE;
}

void CMatFileSettingDialog::WriteControls() {
    Ctrl<QLineEdit>(IDC_MAT_DBC)->setText(QString::fromStdWString(plat::PathShown(m_info.dbcFiles)));
    // Every value other than 0 selects the second row.
    SelectComboByData(Ctrl<QComboBox>(IDC_MAT_PROTOCOL), m_info.protocol != 0 ? 1 : 0);
}

// Only the enabled state changes; a typed step stays in the field while the box is off.
void CMatFileSettingDialog::ShowStepControls() {
    const bool on = Ctrl<QCheckBox>(IDC_MAT_STEP_ENABLE)->isChecked();
    Ctrl<QWidget>(IDC_MAT_STEP)->setEnabled(on);
    Ctrl<QWidget>(IDC_MAT_STEP_UNIT)->setEnabled(on);
}

void CMatFileSettingDialog::FillTree() {
    // Set before the early return, so a selection without a codec counts as filled too, with an
    // empty tree.
    m_filled = true;
    m_tree->clear();
    ISigCodecApi* api = m_info.dbcHandle.Api();
    if (!api) return;
    const bool expand = Ctrl<QCheckBox>(IDC_MAT_EXPAND_ALL)->isChecked();
    // The checks come from m_info.selectedSignals; when that is empty, everything arrives checked.
    for (const MatTreeMessage& message : BuildMatTree(*api, m_info.dbcHandle.Get(), m_info.selectedSignals)) {
        QTreeWidgetItem* root = m_tree->AddItem(nullptr, ShownName(message.name), 0, message.checked);
        root->setData(0, kRawNameRole, QByteArray::fromStdString(message.name));
        for (const MatTreeSignal& sig : message.signalItems) {
            QTreeWidgetItem* item = m_tree->AddItem(root, ShownName(sig.name), 0, sig.checked);
            item->setData(0, kRawNameRole, QByteArray::fromStdString(sig.name));
        }
        root->setExpanded(expand);
    }
}

// Top-level items are messages and their children signals, read in tree order into the same types
// FillTree builds from.
std::vector<MatTreeMessage> CMatFileSettingDialog::TreeState() const {
    std::vector<MatTreeMessage> tree;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(i);
        MatTreeMessage message{RawName(root), CCheckTree::IsChecked(root), {}};
        for (int s = 0; s < root->childCount(); ++s)
            message.signalItems.push_back({RawName(root->child(s)), CCheckTree::IsChecked(root->child(s))});
        tree.push_back(std::move(message));
    }
    return tree;
}

void CMatFileSettingDialog::Browse() {
    std::vector<std::wstring> paths;
    // A cancelled or empty pick leaves m_info and the tree alone.
    if (!GetFilePicker().OpenFiles(this, L"DBC Files(*.dbc)|*.dbc||", {}, paths) || paths.empty()) return;
    // A failed load leaves the selection as it was: its codec, its files and its tree.
    std::wstring notDatabase, notLoaded;
    // On failure the box names the file from notDatabase first, then the one from notLoaded; with
    // both empty it shows the general text alone.
    if (!LoadMatDbcFiles(m_codec, paths, m_info, &notDatabase, &notLoaded)) {
        // Which file, on a line of its own.
        const std::wstring text = !notDatabase.empty() ? LoadLangString(IDS_MAT_NOT_DATABASE) + L"\n" + notDatabase
                                  : !notLoaded.empty() ? LoadLangString(IDS_MAT_LOAD_FAILED) + L"\n" + notLoaded
                                                       : LoadLangString(IDS_MAT_LOAD_FAILED);
        GetMessageBoxHost().Show(this, LoadLangString(IDS_MAT_CAPTION), text, MB_OK);
        return;
    }
    WriteControls();
    // No timer here: the dialog is already on screen.
    FillTree();
}

void CMatFileSettingDialog::accept() {
    // OK before the deferred fill would otherwise take an empty tree for "nothing chosen".
    if (!m_filled) FillTree();
    // The choice must be in m_info before the base class closes the dialog, since the caller reads
    // Info() after OK.
    AcceptMatTree(TreeState(), Ctrl<QCheckBox>(IDC_MAT_STEP_ENABLE)->isChecked(),
                  Ctrl<QLineEdit>(IDC_MAT_STEP)->text().toStdWString(), m_info);
    CBaseDlg::accept();
}
