/*
 * Edits the acceptance filter of one CAN channel at a time, as a list of code and mask pairs. The
 * pairs shown live in m_rows, which LoadChannel fills from the configuration and the list editor
 * changes through a pointer. Each change the editor reports is written back at once by SaveConfig,
 * so choosing another channel simply loads over the rows. The calculator works on a single pair,
 * either a row of the list or the two edits above it.
 */
#include "app/pages/filter/CanFilter.h"

#include "app/config/DeviceCfgDTU.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MaskEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/CanFilterIds.h"
#include "app/pages/filter/DiallgCANFilterCalc.h"
#include "app/pages/logic/AccFilterRules.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order must match the cells built for each row in the constructor: number, code, mask,
// description. The row function supplies only the last three.
constexpr ReportColumn kCanFilterColumns[] = {{IDS_CANFILTER_COL_INDEX, 40},
                                     {IDS_CANFILTER_COL_CODE, 80},
                                     {IDS_CANFILTER_COL_MASK, 80},
                                     {IDS_CANFILTER_COL_DESC, 240}};

// Eight hexadecimal digits make one 32-bit word. The mask shows an underscore for a digit that is
// not filled in.
CMaskEdit* HexWordEdit(CFormPage& page, int id) {
    auto* edit = page.AddCtrl<CMaskEdit>(id);
    edit->SetMask(QStringLiteral("HHHHHHHH"), QLatin1Char('_'));
    edit->setText(QStringLiteral("00000000"));
    return edit;
}

QString WordText(std::uint32_t word) { return QString::fromStdWString(AccWordText(word)); }

}  // namespace

CCanFilter::CCanFilter(QWidget* parent) : CFormPage(IDD_CANFILTER_PAGE, IDD_CANFILTER_TEMPLATE, parent) {
    auto* top = new QVBoxLayout(this);
    auto* channelRow = new QHBoxLayout;
    auto* channel = AddCtrl<QComboBox>(IDC_CANFILTER_CHANNEL);
    channel->setMinimumContentsLength(6);
    channelRow->addWidget(channel);
    channelRow->addStretch(1);
    top->addLayout(channelRow);

    auto* edits = new QGridLayout;
    edits->addWidget(AddCtrl<QLabel>(IDC_CANFILTER_CODE_LABEL), 0, 0);
    edits->addWidget(AddCtrl<QLabel>(IDC_CANFILTER_CODE_PREFIX), 0, 1);
    edits->addWidget(HexWordEdit(*this, IDC_CANFILTER_CODE), 0, 2);
    edits->addWidget(AddCtrl<QLabel>(IDC_CANFILTER_MASK_LABEL), 1, 0);
    edits->addWidget(AddCtrl<QLabel>(IDC_CANFILTER_MASK_PREFIX), 1, 1);
    edits->addWidget(HexWordEdit(*this, IDC_CANFILTER_MASK), 1, 2);
    // Columns 0 to 2 hold the label, prefix and edit. The three buttons take 3 to 5, which leaves
    // col at 6, an empty column that takes up the spare width.
    int col = 3;
    for (int id : {IDC_CANFILTER_ADD, IDC_CANFILTER_DELETE, IDC_CANFILTER_CALC})
        edits->addWidget(AddCtrl<QPushButton>(id), 0, col++);
    edits->setColumnStretch(col, 1);
    top->addLayout(edits);
    for (int id : {IDC_CANFILTER_CODE_PREFIX, IDC_CANFILTER_MASK_PREFIX})
        Ctrl<QLabel>(id)->setText(QStringLiteral("0x"));

    auto* list = AddCtrl<CReportList>(IDC_CANFILTER_LIST);
    list->SetColumns(kCanFilterColumns);
    top->addWidget(list, 1);
    auto* note = AddCtrl<QLabel>(IDC_CANFILTER_NOTE);
    note->setWordWrap(true);
    top->addWidget(note);

    const std::pair<int, UINT> texts[] = {
        {IDC_CANFILTER_CODE_LABEL, IDS_CANFILTER_CODE}, {IDC_CANFILTER_MASK_LABEL, IDS_CANFILTER_MASK},
        {IDC_CANFILTER_ADD, IDS_CANFILTER_ADD},         {IDC_CANFILTER_DELETE, IDS_CANFILTER_DELETE},
        {IDC_CANFILTER_CALC, IDS_CANFILTER_CALC},       {IDC_CANFILTER_NOTE, IDS_CANFILTER_NOTE},
    };
    for (const auto& [id, text] : texts) BindText(id, text);

    m_editor.Attach(*this, list,
                    [](const Condition& c) {
                        return QStringList{WordText(c.code), WordText(c.mask),
                                           QString::fromStdWString(DescribeAccCodeMask(c.code, c.mask))};
                    },
                    {.maxCount = kAccFilterMaxConditions,
                     .maxMessageId = IDS_CANFILTER_FULL,
                     .showMessage = [](QWidget* parent, UINT) { ShowPlainMessage(parent, AccFilterFullMessage()); }});
    // Add takes the two edits; a double click on a row edits it in the calculator.
    m_editor.SetNewItem([this]() -> std::optional<Condition> {
        const QString code = Ctrl<CMaskEdit>(IDC_CANFILTER_CODE)->MaskedText().trimmed();
        const QString mask = Ctrl<CMaskEdit>(IDC_CANFILTER_MASK)->MaskedText().trimmed();
        // Without both texts there is no pair to add.
        if (code.isEmpty() || mask.isEmpty()) return std::nullopt;
        return Condition{ReadMaskedHex(code.toStdWString()), ReadMaskedHex(mask.toStdWString())};
    });
    // A new pair is accepted as it stands, because it was just read from the edits. An existing
    // row goes through the calculator and is kept only if that ends with OK.
    m_editor.SetItemDialog([this](Condition& c, bool isNew) { return isNew || RunCalculator(c); });
    m_editor.onChanged = [this] { SaveConfig(); };
    m_editor.SetItems(&m_rows);
    // The descriptions in the rows depend on the language as well, so the rows are rebuilt along
    // with the headers, keeping the selected one.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    connect(Ctrl<QPushButton>(IDC_CANFILTER_ADD), &QPushButton::clicked, this, [this] { m_editor.Add(); });
    connect(Ctrl<QPushButton>(IDC_CANFILTER_DELETE), &QPushButton::clicked, this, [this] { m_editor.Delete(); });
    connect(Ctrl<QPushButton>(IDC_CANFILTER_CALC), &QPushButton::clicked, this, &CCanFilter::OnCalculator);
    // This signal comes only from a choice by the user, not when the program selects an item,
    // which is why LoadConfig calls LoadChannel itself.
    connect(channel, qOverload<int>(&QComboBox::activated), this, [this] { LoadChannel(); });
}

// Returns false and leaves the pair untouched unless the calculator is closed with OK.
bool CCanFilter::RunCalculator(Condition& pair) {
    CDiallgCANFilterCalc calc(MakeAccFilterCalcState(pair.code, pair.mask), this);
    if (calc.DoModal() != IDOK) return false;
    pair.code = calc.State().Code;
    pair.mask = calc.State().Mask;
    return true;
}

// The result goes back to the two edits only. It joins the list, and so the configuration, when
// the user presses the add button.
void CCanFilter::OnCalculator() {
    auto* code = Ctrl<CMaskEdit>(IDC_CANFILTER_CODE);
    auto* mask = Ctrl<CMaskEdit>(IDC_CANFILTER_MASK);
    Condition pair{ReadMaskedHex(code->MaskedText().toStdWString()), ReadMaskedHex(mask->MaskedText().toStdWString())};
    if (!RunCalculator(pair)) return;
    code->SetMaskedText(WordText(pair.code));
    mask->SetMaskedText(WordText(pair.mask));
}

void CCanFilter::LoadConfig() {
    auto* channel = Ctrl<QComboBox>(IDC_CANFILTER_CHANNEL);
    // If the current model has no row, the channels offered so far and the selection stay.
    // Otherwise the selection returns to channel 0; a CanCount of 2 offers CAN0 and CAN1.
    if (const DeviceModelRow* row = ModelRowOf(CDeviceCfgMgr::GetInstance()->GetCurrent())) {
        channel->clear();
        for (int i = 0; i < row->CanCount; ++i) AddComboItem(channel, static_cast<DWORD>(i), QStringLiteral("CAN%1").arg(i));
        SelectComboByData(channel, 0);
    }
    LoadChannel();
}

void CCanFilter::LoadChannel() {
    AccFilterCfg record;
    int count = 0;
    const DWORD sel = GetComboSelData(Ctrl<QComboBox>(IDC_CANFILTER_CHANNEL));
    m_rows.clear();
    // With no channel selected the rows stay empty and the configuration is not asked.
    if (sel != static_cast<DWORD>(CB_ERR)) {
        CurCfg()->GetAccFilter(sel, &record, &count);
        // The stored count is limited to the size of the record's arrays before it is used as an
        // index.
        for (int i = 0; i < std::clamp(count, 0, kAccFilterMaxConditions); ++i)
            m_rows.push_back({record.FltT[i], record.FltM[i]});
    }
    // The old selection meant a row of another channel, so none is selected.
    m_editor.Rebuild(-1);
}

void CCanFilter::SaveConfig() {
    // The position serves as the channel number, which holds because LoadConfig adds the channels
    // in order from 0. With none selected nothing is written.
    const int channel = Ctrl<QComboBox>(IDC_CANFILTER_CHANNEL)->currentIndex();
    if (channel < 0) return;
    AccFilterCfg record;
    const int n = std::min(static_cast<int>(m_rows.size()), kAccFilterMaxConditions);
    for (int i = 0; i < n; ++i) {
        record.FltT[i] = m_rows[static_cast<size_t>(i)].code;
        record.FltM[i] = m_rows[static_cast<size_t>(i)].mask;
    }
    record.FltFmat = 0;
    // Deleting the last row arrives here with n = 0, which stores a filter without conditions for
    // the channel.
    CurCfg()->SetAccFilter(static_cast<unsigned>(channel), &record, n);
}
