/*
 * Edits a private copy of a channel's periodic messages, so cancelling leaves the caller's table
 * untouched. BuildDialog sets up the list, the buttons and the callbacks of the list editor;
 * OnDialogInit then hands the editor the table, which it edits in place. The header box mirrors
 * the Enable flags of the rows: row edits reach it through SyncHeader, and a click on it goes the
 * other way through OnHeaderClicked.
 */
#include "app/pages/channel/DialogCANFDPeriodSend.h"

#include "app/kit/MessageBoxHost.h"
#include "app/pages/channel/DialogCANFDPeriodSendIds.h"
#include "app/pages/channel/DialogPeriodSendItem.h"
#include "app/pages/logic/FdSendRules.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wide enough for the check box beside the number and for the English flag texts.
constexpr ReportColumn kColumns[] = {{IDS_PSEND_COL_INDEX, 70},
                                     {IDS_PSEND_COL_PERIOD, 70},
                                     {IDS_PSEND_COL_COUNT, 60},
                                     {IDS_PSEND_COL_ID, 80},
                                     {IDS_PSEND_COL_FLAGS, 380}};
}  // namespace

CDialogCANFDPeriodSend::CDialogCANFDPeriodSend(const CANFDPeriodSendCfg& cfg, QWidget* parent)
    : CBaseDlg(IDD_CANFD_PERIOD_SEND, parent), m_table(cfg.Table) {}

void CDialogCANFDPeriodSend::BuildDialog() {
    auto* layout = new QHBoxLayout(this);
    auto* list = AddCtrl<CReportList>(IDC_PSEND_LIST);
    list->SetColumns(kColumns);
    list->SetCheckBoxes(true);
    list->SetHeaderCheck(CReportList::HeaderCheck::ClicksOnly);
    list->setMinimumWidth(list->header()->length() + 24);
    layout->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    for (int id : {IDC_PSEND_ADD, IDC_PSEND_DELETE, IDC_PSEND_MODIFY, IDC_PSEND_CLEAR, IDC_PSEND_UP, IDC_PSEND_DOWN}) {
        buttons->addWidget(AddCtrl<QPushButton>(id));
        BindTemplateText(id);
    }
    buttons->addStretch(1);
    for (int id : {IDC_PSEND_OK, IDC_PSEND_CANCEL}) {
        buttons->addWidget(AddCtrl<QPushButton>(id));
        BindTemplateText(id);
    }
    layout->addLayout(buttons);
    Ctrl<QPushButton>(IDC_PSEND_OK)->setDefault(true);

    ListEditorOptions options;
    options.maxCount = kMaxPeriodSendMsgs;
    options.maxMessageId = IDS_PSEND_FULL;
    options.firstNumber = 1;
    m_editor.Attach(*this, list,
                    [](const CANFDPeriodSendMsg& m) {
                        // Only the four texts after the number column are returned; cell 0 is
                        // skipped, and the 0 passed as row number with it, since the editor counts
                        // the rows from firstNumber.
                        const auto cells = PeriodSendRowTexts(0, m);
                        return QStringList{QString::fromStdWString(cells[1]), QString::fromStdWString(cells[2]),
                                           QString::fromStdWString(cells[3]), QString::fromStdWString(cells[4])};
                    },
                    options);
    m_editor.SetCheck([](const CANFDPeriodSendMsg& m) { return m.Enable != 0; },
                      [](CANFDPeriodSendMsg& m, bool on) { m.Enable = on ? 1 : 0; });
    // A new message starts from the defaults. Returning false tells the editor that nothing was
    // entered; m takes the dialog's message only after OK.
    m_editor.SetItemDialog([this](CANFDPeriodSendMsg& m, bool isNew) {
        if (isNew) m = NewPeriodSendMsg();
        CDialogPeriodSendItem dlg(m, this);
        if (dlg.DoModal() != IDOK) return false;
        m = dlg.Msg();
        return true;
    });
    m_editor.onChanged = [this] { SyncHeader(); };
    // Headings and flag texts depend on the language, so both are produced again, with the
    // selected row passed on.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    connect(list, &CReportList::HeaderCheckClicked, this, [this](bool on) { OnHeaderClicked(on); });
    connect(Ctrl<QPushButton>(IDC_PSEND_OK), &QPushButton::clicked, this, [this] { accept(); });
    connect(Ctrl<QPushButton>(IDC_PSEND_CANCEL), &QPushButton::clicked, this, [this] { reject(); });
}

BOOL CDialogCANFDPeriodSend::OnDialogInit() {
    m_editor.SetItems(&m_table);
    SyncHeader();
    return TRUE;
}

void CDialogCANFDPeriodSend::SyncHeader() { m_editor.List()->SetHeaderChecked(AllPeriodMsgsEnabled(m_table)); }

// Writes the flags straight into m_table without the editor, so the rows have to be rebuilt to
// show them. With three messages, one of them off, a click that ticks the header sets all three to
// 1.
void CDialogCANFDPeriodSend::OnHeaderClicked(bool on) {
    for (CANFDPeriodSendMsg& m : m_table) m.Enable = on ? 1 : 0;
    m_editor.Rebuild(m_editor.List()->SelectedRow());
    m_editor.List()->SetHeaderChecked(on);
}
