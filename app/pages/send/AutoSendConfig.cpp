/*
 * Shows and edits the auto-send settings: an enable box, a time and a list of messages. Fields()
 * ties the box and the time to AutoSendCfg, while the list editor works directly on m_entries.
 * LoadConfig fills both from the current configuration, and edits stay in the page until
 * SaveConfig writes them back. The constructor has to create the controls before the field table
 * and the editor are attached to them.
 */
#include "app/pages/send/ColumnTitles.h"
#include "app/pages/send/AutoSendConfig.h"

#include "app/config/IDeviceCfg.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/pages/logic/AutoSendRules.h"
#include "app/pages/send/AutoSendConfigIds.h"
#include "app/pages/send/DialogAutoSendItem.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// Built on the first call and shared by all pages of this class. It holds only IDs, member
// pointers and limits, so the page and the settings are passed in on each use.
const CFieldTable<AutoSendCfg>& CAutoSendConfig::Fields() {
    static const auto table = CFieldTable<AutoSendCfg>(AutoSendDesc())
                                  .Check(IDC_AUTOSEND_ENABLE, &AutoSendCfg::Enable)
                                  .Number(IDC_AUTOSEND_TIME, &AutoSendCfg::Time, {.min = 0, .max = kAutoSendTimeMax})
                                  .Label(IDC_AUTOSEND_TIME_LABEL);
    return table;
}

CAutoSendConfig::CAutoSendConfig(QWidget* parent) : CFormPage(IDD_AUTOSEND_PAGE, IDD_AUTOSEND_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_AUTOSEND_ENABLE));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(AddCtrl<QLabel>(IDC_AUTOSEND_TIME_LABEL));
    auto* time = AddCtrl<CRangeNumber>(IDC_AUTOSEND_TIME);
    time->setMaximumWidth(time->fontMetrics().averageCharWidth() * 12);
    timeRow->addWidget(time);
    timeRow->addWidget(AddCtrl<QLabel>(IDC_AUTOSEND_TIME_RANGE));
    timeRow->addStretch(1);
    layout->addLayout(timeRow);

    auto* list = AddCtrl<CReportList>(IDC_AUTOSEND_LIST);
    list->SetColumns(AutoSendColumns());
    layout->addWidget(list, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (int id : {IDC_AUTOSEND_ADD, IDC_AUTOSEND_DELETE, IDC_AUTOSEND_CLEAR, IDC_AUTOSEND_MODIFY, IDC_AUTOSEND_UP,
                   IDC_AUTOSEND_DOWN})
        buttons->addWidget(AddCtrl<QPushButton>(id));
    layout->addLayout(buttons);

    // Comes after the controls the table names have been added, since it looks them up in this
    // page.
    Fields().Prepare(*this);
    const std::pair<int, UINT> texts[] = {
        {IDC_AUTOSEND_ENABLE, IDS_AUTOSEND_ENABLE}, {IDC_AUTOSEND_TIME_LABEL, IDS_AUTOSEND_TIME},
        {IDC_AUTOSEND_TIME_RANGE, IDS_AUTOSEND_TIME_RANGE}, {IDC_AUTOSEND_ADD, IDS_LIST_ADD},
        {IDC_AUTOSEND_DELETE, IDS_LIST_DELETE}, {IDC_AUTOSEND_CLEAR, IDS_LIST_CLEAR},
        {IDC_AUTOSEND_MODIFY, IDS_LIST_MODIFY},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    BindTemplateText(IDC_AUTOSEND_UP);
    BindTemplateText(IDC_AUTOSEND_DOWN);

    // Rows are numbered from 0; the refusals take the application's caption.
    ListEditorOptions options;
    // The same limit bounds LoadConfig and SaveConfig, so a list the editor accepts is saved
    // whole.
    options.maxCount = kAutoSendMaxMsgs;
    options.firstNumber = 0;
    options.showMessage = [](QWidget* p, UINT id) { ShowPlainMessageById(p, id); };
    m_editor.Attach(*this, list,
                    [](const AutoSendMsg& m) {
                        QStringList cells;
                        for (const std::wstring& t : AutoSendRowTexts(m)) cells << QString::fromStdWString(t);
                        return cells;
                    },
                    options);
    m_editor.SetSame(SameAutoSendMsg);
    // The new message is worked out from those already listed, so m_entries is read at each add
    // and not once here.
    m_editor.SetNewItem([this] { return std::optional<AutoSendMsg>(NewAutoSendMsg(m_entries)); });
    // msg changes only after IDOK; on any other result it stays as it was and false reports that
    // nothing was edited.
    m_editor.SetItemDialog([this](AutoSendMsg& msg, bool) {
        CDialogAutoSendItem dlg(msg, this);
        if (dlg.DoModal() != IDOK) return false;
        msg = dlg.GetMsg();
        return true;
    });
    m_editor.onChanged = [list] { FitColumnsToTexts(list); };
    // The cell texts depend on the language too, so the rows are rebuilt with the selected row
    // passed along. The widths come last because they follow from the new titles and cells.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
        FitColumnsToTexts(list);
    });
    m_editor.SetItems(&m_entries);
}

void CAutoSendConfig::LoadConfig() {
    // Starts from the defaults, so nothing of an earlier load is left in fields the call does not
    // fill.
    m_cfg = AutoSendCfg{};
    CurCfg()->GetPSend(&m_cfg);
    Fields().Load(*this, m_cfg);
    // The count comes from the configuration and is used as an offset into Msgs, so it is bounded
    // first: -1 becomes 0, and a count above the limit becomes the limit.
    const int num = std::clamp(m_cfg.Num, 0, kAutoSendMaxMsgs);
    m_entries.assign(m_cfg.Msgs.begin(), m_cfg.Msgs.begin() + num);
    m_editor.SetItems(&m_entries);
    FitColumnsToTexts(m_editor.List());
}

void CAutoSendConfig::SaveConfig() {
    // Writes into the settings kept since the load. Slots from Num on are not cleared: with five
    // messages loaded and two deleted, Num is 3 and slots 3 and 4 keep their old content, so Num
    // alone tells which are in use.
    Fields().Save(*this, m_cfg);
    m_cfg.Num = static_cast<std::int32_t>(std::min<size_t>(m_entries.size(), kAutoSendMaxMsgs));
    std::copy_n(m_entries.begin(), m_cfg.Num, m_cfg.Msgs.begin());
    CurCfg()->SetPSend(&m_cfg);
}
