/*
 * Edits the DAQ events of a record: a list with one row per event above the fields for a single
 * entry. The page works on the caller's record directly, and row i stands for entry i, so adding,
 * deleting and applying change both sides at the same index. LoadEvents fills the list from the
 * record; choosing a row copies its entry into the fields, and applying writes the fields back.
 * SaveEvents goes the other way and rebuilds the record's entries from the texts in the rows.
 */
#include "app/signals/ui/A2lDAQEvent.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ReportList.h"
#include "app/signals/XcpConfigInfo.h"
#include "app/signals/ui/A2lDAQEventIds.h"
#include "app/signals/ui/A2lSignalSettingIds.h"
#include "platform/NumText.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The order is fixed by RowTexts, which writes the cells, and SaveEvents, which reads them back by
// index 0 to 4. The widths are lower limits.
constexpr ReportColumn kColumns[] = {
    {IDS_DAQ_COL_NAME, 120}, {IDS_DAQ_COL_CHANNEL, 100}, {IDS_DAQ_COL_CYCLE, 60},
    {IDS_DAQ_COL_UNIT, 60},  {IDS_DAQ_COL_PRIORITY, 60},
};
// Unit codes run from 0, not cyclic, to 6.
constexpr int kUnitCount = 7;
constexpr int kUnitMs = 5;

// SaveEvents parses these texts again, so the formats have to match it: channel 10 is written as
// "0x0A", and the two leading characters are cut off on reading.
QStringList RowTexts(const DaqEventInfo& e) {
    return {e.Name, QString::asprintf("0x%02X", e.EventChannel), QString::number(e.SampleRate),
            DaqTimeUnitText(e.Unit), QString::number(e.Priority)};
}

// The template for a new event: 100 ms, priority 0, type 1. Only the channel is chosen by the
// caller.
DaqEventInfo NewEntry(std::uint8_t channel) {
    DaqEventInfo e;
    e.EventChannel = channel;
    e.Name = QStringLiteral("eventName");
    e.SampleRate = 100;
    e.Unit = kUnitMs;
    e.Priority = 0;
    e.Type = 1;
    return e;
}

void Warn(QWidget* parent, const std::wstring& text) {
    GetMessageBoxHost().Show(parent, LoadLangString(IDS_WARNING_CAPTION), text, MB_OK | MB_ICONWARNING);
}

}  // namespace

QString DaqTimeUnitText(int unit) { return XcpTimeUnitName(unit); }

// Inverse of DaqTimeUnitText, found by comparing with each unit's text: "ms" gives 5. A text that
// matches none gives 0.
int DaqTimeUnitFromText(const QString& text) {
    for (int unit = 0; unit < kUnitCount; ++unit)
        if (text == DaqTimeUnitText(unit)) return unit;
    return 0;
}

// Only a reference to the record is kept, so the record has to outlive the page.
A2lDAQEvent::A2lDAQEvent(XcpConfigInfo& info, QWidget* parent)
    : QWidget(parent), CCtrlHost(this, IDD_A2L_DAQ_EVENT), m_info(info) {
    setObjectName(QString::number(IDD_A2L_DAQ_EVENT));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    for (int id : {IDC_DAQ_ADD, IDC_DAQ_DELETE}) {
        auto* b = AddCtrl<QPushButton>(id);
        BindTemplateText(id);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    m_list = AddCtrl<CReportList>(IDC_DAQ_LIST);
    m_list->SetColumns(kColumns);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (int c = 0; c < m_list->columnCount(); ++c) m_list->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    // Widths depend on the header texts and are worked out again when those change. Each column
    // gets the larger of its table width and what its header needs; the sum, plus frame and scroll
    // bar, becomes the list's minimum width.
    BindRetext(m_list, [this] {
        m_list->RetextColumns();
        // Every column in view: the list is never narrower than its columns.
        int columns = 2 * m_list->frameWidth() + m_list->verticalScrollBar()->sizeHint().width();
        for (int c = 0; c < m_list->columnCount(); ++c) {
            const int width = std::max(kColumns[c].width, m_list->header()->sectionSizeHint(c));
            m_list->setColumnWidth(c, width);
            columns += width;
        }
        m_list->setMinimumWidth(columns);
    });
    layout->addWidget(m_list, 1);

    auto* box = new QGroupBox(this);
    BindText(box, IDS_DAQ_GROUP);
    auto* grid = new QGridLayout(box);
    auto label = [&](UINT id, int row, int column) {
        auto* l = new QLabel(box);
        BindText(l, id);
        grid->addWidget(l, row, column);
    };
    label(IDS_DAQ_COL_NAME, 0, 0);
    grid->addWidget(AddCtrl<QLineEdit>(IDC_DAQ_NAME, box), 0, 1, 1, 2);
    label(IDS_DAQ_COL_CHANNEL, 0, 3);
    // The prefix is a label beside the field, so the field itself holds only hex digits.
    grid->addWidget(new QLabel(QStringLiteral("0x"), box), 0, 4);
    auto* channel = AddCtrl<CRangeNumber>(IDC_DAQ_CHANNEL, box);
    // The event channel is one byte: two hex digits, so what is checked is what is stored.
    channel->SetRule({.max = 0xFF, .hex = true});
    grid->addWidget(channel, 0, 5);
    label(IDS_DAQ_COL_CYCLE, 1, 0);
    auto* cycle = AddCtrl<CRangeNumber>(IDC_DAQ_CYCLE, box);
    cycle->SetRule({.min = 1, .max = 99999999});
    grid->addWidget(cycle, 1, 1);
    label(IDS_DAQ_COL_UNIT, 1, 2);
    auto* unit = AddCtrl<QComboBox>(IDC_DAQ_UNIT, box);
    grid->addWidget(unit, 1, 3);
    label(IDS_DAQ_COL_PRIORITY, 1, 4);
    auto* priority = AddCtrl<CRangeNumber>(IDC_DAQ_PRIORITY, box);
    priority->SetRule({.max = 255});
    grid->addWidget(priority, 1, 5);
    auto* apply = AddCtrl<QPushButton>(IDC_DAQ_APPLY, box);
    BindTemplateText(IDC_DAQ_APPLY);
    grid->addWidget(apply, 2, 5);
    grid->setColumnStretch(1, 1);
    layout->addWidget(box);

    // The units: the first by its language's text, the others as the list shows them.
    BindRetext(unit, [this, unit] {
        // Clearing the list loses the choice, so the index is kept and set again. An empty list
        // gives -1, and the unit then starts at ms. Index and unit code are the same here because
        // the items are added in order from 0.
        const int current = unit->currentIndex();
        unit->clear();
        AddComboItem(unit, 0, QString::fromStdWString(LoadLangString(IDS_DAQ_UNIT_NOT_CYCLIC)));
        for (int u = 1; u < kUnitCount; ++u) AddComboItem(unit, u, DaqTimeUnitText(u));
        unit->setCurrentIndex(current < 0 ? kUnitMs : current);
    });
    // The fields show a template entry until a row is chosen.
    DaqEventInfo shown = NewEntry(0);
    ShowEntry(shown);

    connect(Ctrl<QPushButton>(IDC_DAQ_ADD), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(Ctrl<QPushButton>(IDC_DAQ_DELETE), &QPushButton::clicked, this, [this] { OnDelete(); });
    connect(apply, &QPushButton::clicked, this, [this] { OnApply(); });
    // Changes to rows made by the page's own code run with the list's signals blocked, so OnSelect
    // answers to the user's choice only.
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelect(); });
}

void A2lDAQEvent::ShowEntry(const DaqEventInfo& e) {
    Ctrl<QLineEdit>(IDC_DAQ_NAME)->setText(e.Name);
    // Set as text to keep two digits: channel 5 shows as "05".
    Ctrl<CRangeNumber>(IDC_DAQ_CHANNEL)->setText(QString::asprintf("%02X", e.EventChannel));
    Ctrl<CRangeNumber>(IDC_DAQ_CYCLE)->SetValue(e.SampleRate);
    SelectComboByData(Ctrl<QComboBox>(IDC_DAQ_UNIT), static_cast<DWORD>(e.Unit));
    Ctrl<CRangeNumber>(IDC_DAQ_PRIORITY)->SetValue(e.Priority);
}

void A2lDAQEvent::Changed() {
    if (m_changed) m_changed();
}

// Replaces the rows only; the record is not changed. The blocker lasts to the end of the function,
// so clearing the rows does not reach OnSelect.
void A2lDAQEvent::LoadEvents() {
    const QSignalBlocker quiet(m_list);
    m_list->ClearRows();
    for (const DaqEventInfo& e : m_info.DaqEvent) m_list->AddRow(RowTexts(e));
}

// Collects the entries in a new list, because the loop still reads each old entry's type from the
// record; the record is replaced only at the end. A row beyond the old entries gets type 1.
void A2lDAQEvent::SaveEvents() {
    QList<DaqEventInfo> events;
    for (int row = 0; row < m_list->RowCount(); ++row) {
        DaqEventInfo e;
        e.Name = m_list->Text(row, 0);
        e.EventChannel = static_cast<std::uint8_t>(m_list->Text(row, 1).mid(2).toUInt(nullptr, 16));
        e.SampleRate = m_list->Text(row, 2).toInt();
        e.Unit = DaqTimeUnitFromText(m_list->Text(row, 3));
        e.Priority = static_cast<std::uint8_t>(m_list->Text(row, 4).toUInt());
        // The rows stand for the record's entries in order; the kind is not shown.
        e.Type = row < m_info.DaqEvent.size() ? m_info.DaqEvent[row].Type : 1;
        events.append(e);
    }
    m_info.DaqEvent = events;
}

// With no row chosen the index is negative and the fields keep what they show.
void A2lDAQEvent::OnSelect() {
    const int row = m_list->SelectedRow();
    if (row >= 0 && row < m_info.DaqEvent.size()) ShowEntry(m_info.DaqEvent[row]);
}

void A2lDAQEvent::OnAdd() {
    int highest = -1;
    for (const DaqEventInfo& e : m_info.DaqEvent) highest = std::max(highest, int(e.EventChannel));
    // One past the highest channel, kept to a byte; an empty list starts at 1.
    const DaqEventInfo added =
        NewEntry(m_info.DaqEvent.isEmpty() ? 1 : static_cast<std::uint8_t>((highest + 1) & 0xFF));
    ShowEntry(added);
    {
        // Blocked so that the new row cannot trigger OnSelect before its entry is in the record.
        const QSignalBlocker quiet(m_list);
        m_list->AddRow(RowTexts(added));
    }
    m_info.DaqEvent.append(added);
    Changed();
}

// The index is read before the row goes, and the same index is then removed from the record, which
// keeps later rows and entries in step.
void A2lDAQEvent::OnDelete() {
    const int row = m_list->SelectedRow();
    if (row < 0) return;
    {
        const QSignalBlocker quiet(m_list);
        m_list->RemoveRow(row);
    }
    if (row < m_info.DaqEvent.size()) m_info.DaqEvent.removeAt(row);
    Changed();
}

// Without a chosen row this acts like the add button. Otherwise all checks come before the first
// write, so a refused change leaves record and list as they were.
void A2lDAQEvent::OnApply() {
    const int row = m_list->SelectedRow();
    if (row < 0 || row >= m_info.DaqEvent.size()) {
        OnAdd();
        return;
    }
    const QString name = Ctrl<QLineEdit>(IDC_DAQ_NAME)->text();
    if (name.isEmpty()) {
        Warn(this, LoadLangString(IDS_DAQ_NAME_EMPTY));
        return;
    }
    const auto channel = static_cast<unsigned>(Ctrl<CRangeNumber>(IDC_DAQ_CHANNEL)->Value());
    // A channel may belong to one event only. The chosen row is left out of the comparison, so an
    // entry can keep its channel while its name or cycle changes.
    for (int i = 0; i < m_info.DaqEvent.size(); ++i) {
        if (i != row && m_info.DaqEvent[i].EventChannel == channel) {
            Warn(this, plat::WFormat(LoadLangString(IDS_DAQ_CHANNEL_TAKEN).c_str(), channel));
            return;
        }
    }
    DaqEventInfo& e = m_info.DaqEvent[row];
    e.Name = name;
    e.EventChannel = static_cast<std::uint8_t>(channel);
    e.SampleRate = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_DAQ_CYCLE)->Value());
    e.Priority = static_cast<std::uint8_t>(Ctrl<CRangeNumber>(IDC_DAQ_PRIORITY)->Value());
    const DWORD unit = GetComboSelData(Ctrl<QComboBox>(IDC_DAQ_UNIT));
    // No choice in the list counts as unit 0, not cyclic.
    e.Unit = unit == static_cast<DWORD>(CB_ERR) ? 0 : static_cast<std::int32_t>(unit);
    m_list->SetRowTexts(row, RowTexts(e));
    Changed();
}
