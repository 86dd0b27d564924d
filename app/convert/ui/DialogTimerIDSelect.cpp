/*
 * Lets the user tick identifiers per channel in a tree that is filled about 100 ms after the
 * dialog opens. BuildTimerIdTree turns m_info into channels and identifiers, and on OK accept
 * reads the tree back and hands it to AcceptTimerIdTree, which gets m_info to update. Cancel never
 * reaches that step, so m_info stays as SetInfo left it.
 */
#include "app/convert/ui/DialogTimerIDSelect.h"

#include "app/convert/ui/DialogTimerIDSelectIds.h"
#include "app/convert/ui/ExportTreeOptions.h"
#include "app/kit/CheckTree.h"
#include "app/kit/UiSeams.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDialogTimerIDSelect::CDialogTimerIDSelect(QWidget* parent) : CBaseDlg(IDD_TIMER_ID_SELECT, parent) {}

// The timer's callback holds this, so it must not outlive the dialog, even where OnDialogDestroy
// did not run.
CDialogTimerIDSelect::~CDialogTimerIDSelect() { GetTimerHost().KillTimer(this, kTimerIdFillTimer); }

void CDialogTimerIDSelect::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    m_tree = AddCtrl<CCheckTree>(IDC_TIMERID_TREE);
    m_tree->setMinimumSize(320, 300);
    layout->addWidget(m_tree, 1);
    auto* options = new QHBoxLayout;
    options->addWidget(AddCtrl<QCheckBox>(IDC_TIMERID_SELECT_ALL));
    options->addWidget(AddCtrl<QCheckBox>(IDC_TIMERID_EXPAND_ALL));
    options->addStretch(1);
    layout->addLayout(options);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(AddCtrl<QPushButton>(IDC_TIMERID_OK), QDialogButtonBox::AcceptRole);
    buttons->addButton(AddCtrl<QPushButton>(IDC_TIMERID_CANCEL), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    for (int id : {IDC_TIMERID_SELECT_ALL, IDC_TIMERID_EXPAND_ALL, IDC_TIMERID_OK, IDC_TIMERID_CANCEL})
        BindTemplateText(id);

    // QDialog::accept is virtual, so the connection still ends in this class's accept, which
    // collects the ticks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    ConnectTreeOptions(*this, m_tree, IDC_TIMERID_SELECT_ALL, IDC_TIMERID_EXPAND_ALL);
}

// setChecked emits no clicked signal, so the handlers of ConnectTreeOptions stay quiet here;
// FillTree later takes the ticks from m_info and reads only the expand box.
BOOL CDialogTimerIDSelect::OnDialogInit() {
    Ctrl<QCheckBox>(IDC_TIMERID_SELECT_ALL)->setChecked(true);
    Ctrl<QCheckBox>(IDC_TIMERID_EXPAND_ALL)->setChecked(true);
    m_tree->clear();
    m_filled = false;
    // The dialog shows before its tree is built.
    GetTimerHost().SetTimer(this, kTimerIdFillTimer, 100, [this] {
        // Killed before filling, so the tree is built once and a later tick cannot wipe the user's
        // choices.
        GetTimerHost().KillTimer(this, kTimerIdFillTimer);
        FillTree();
    });
    return TRUE;
}

BOOL CDialogTimerIDSelect::OnDialogDestroy() {
    GetTimerHost().KillTimer(this, kTimerIdFillTimer);
    return TRUE;
}

void CDialogTimerIDSelect::FillTree() {
    m_filled = true;
    m_tree->clear();
    const bool expand = Ctrl<QCheckBox>(IDC_TIMERID_EXPAND_ALL)->isChecked();
    for (const TimerIdChannel& channel : BuildTimerIdTree(m_info)) {
        QTreeWidgetItem* root = m_tree->AddItem(nullptr, QString::fromStdWString(channel.text),
                                                static_cast<qulonglong>(channel.channel), channel.checked);
        for (const TimerIdItem& id : channel.ids)
            m_tree->AddItem(root, QString::fromStdWString(id.text), id.id, id.checked);
        root->setExpanded(expand);
    }
}

// OK may come within the first 100 ms. The tree is then filled first, as otherwise an empty one
// would be taken for the user's choice.
void CDialogTimerIDSelect::accept() {
    if (!m_filled) FillTree();
    std::vector<TimerIdChannel> tree;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* root = m_tree->topLevelItem(i);
        TimerIdChannel channel;
        // Channel number and identifier come back from the item data, not from the shown text;
        // only the identifiers' ticks are read, not the channel's own.
        channel.channel = static_cast<int>(root->data(0, Qt::UserRole).toULongLong());
        for (int k = 0; k < root->childCount(); ++k) {
            TimerIdItem item;
            item.id = static_cast<std::uint32_t>(root->child(k)->data(0, Qt::UserRole).toULongLong());
            item.checked = CCheckTree::IsChecked(root->child(k));
            channel.ids.push_back(item);
        }
        tree.push_back(std::move(channel));
    }
    AcceptTimerIdTree(tree, m_info);
    CBaseDlg::accept();
}
