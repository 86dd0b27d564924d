/*
 * Lets the user search for CAN bit timings that fit a clock and a desired bit rate, and pick one
 * from a list. BuildDialog creates the controls, then OnDialogInit fills them from the calculator
 * m_calc and runs the first search. Each search copies the fields into m_calc, calculates, resets
 * the list model and selects the first row. The model holds no rows but reads them from m_calc, so
 * a new result has to be followed by Refresh. Picking a row goes through ChooseRow, and the LPC
 * dialog differs in when it does so.
 */
#include "app/pages/channel/DialogBitTimer.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/CtrlUtility.h"
#include "app/pages/channel/DialogBitTimerIds.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>

// The result list draws its rows from the calculator on demand: a search may
// find thousands of settings.
class CBitTimerRows : public QAbstractTableModel {
public:
    // Keeps a reference, not a copy, so the rows follow the dialog's calculator and may not be
    // read after it is gone.
    explicit CBitTimerRows(const CBitTimerCalc& calc, QObject* parent) : QAbstractTableModel(parent), m_calc(calc) {}

    // The table is flat: a valid parent is itself a row and has no children, hence 0 here and in
    // columnCount.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : m_calc.RowCount();
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        switch (role) {
        case Qt::DisplayRole:
            // The calculator builds the texts of the whole row and one is picked, so RowTexts must
            // give a text for each of the five columns.
            return QString::fromStdWString(m_calc.RowTexts(index.row())[static_cast<size_t>(index.column())]);
        case Qt::TextAlignmentRole: return static_cast<int>(Alignment(index.column()) | Qt::AlignVCenter);
        // The shade depends on the row alone, so it colours all five cells alike.
        case Qt::BackgroundRole:
            switch (m_calc.Shade(index.row())) {
            case RowShade::Green: return QColor(230, 255, 220);
            case RowShade::Yellow: return QColor(255, 255, 184);
            case RowShade::None: break;
            }
            return {};
        // The shades are fixed light colours. Black text keeps them readable where the palette's
        // own text is light; unshaded rows follow the palette.
        case Qt::ForegroundRole:
            if (m_calc.Shade(index.row()) != RowShade::None) return QColor(Qt::black);
            return {};
        default: return {};
        }
    }

    // Titles use the alignment of their cells. Column 0 is named after what its cells hold, which
    // differs for the LPC kind.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal) return {};
        if (role == Qt::TextAlignmentRole) return static_cast<int>(Alignment(section) | Qt::AlignVCenter);
        if (role != Qt::DisplayRole) return {};
        switch (section) {
        case 0: return Lpc() ? Text(IDS_BT_BIT_TIMING) : QStringLiteral("BRP");
        case 1: return QStringLiteral("TSEG1/2");
        case 2: return Text(IDS_BT_SAMPLE_POINT);
        case 3: return Text(IDS_BT_ACTUAL);
        case 4: return Text(IDS_BT_ERROR);
        default: return {};
        }
    }

    // A reset drops the view's selection, which is why Calculate selects a row afterwards.
    void Refresh() {
        beginResetModel();
        endResetModel();
    }
    void Retext() { emit headerDataChanged(Qt::Horizontal, 0, 4); }

private:
    bool Lpc() const { return m_calc.Kind() == BitTimerKind::Lpc; }
    // Outside the LPC kind everything is centred. In an LPC list column 0 is left-aligned, column
    // 2 centred and the rest right-aligned.
    Qt::Alignment Alignment(int column) const {
        if (!Lpc() || column == 2) return Qt::AlignHCenter;
        return column == 0 ? Qt::AlignLeft : Qt::AlignRight;
    }
    static QString Text(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

    const CBitTimerCalc& m_calc;
};

namespace {

// The clock field shows "24", "16.384": no trailing zeros.
class CClockSpin : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;
    // Format 'g' with 10 significant digits drops the zeros: 24.000 becomes "24", while 16.384
    // keeps its three decimals.
    QString textFromValue(double value) const override { return QString::number(value, 'g', 10); }
};

// Column widths at the standard font, widened to their titles and to the
// widest value a row can show (the list is virtual: rows are not measured).
constexpr int kWidths[] = {50, 60, 48, 54, 48};
constexpr int kLpcWidths[] = {96, 54, 48, 54, 48};
// One sample per column, in the order of headerData. A cell format that can grow longer needs a
// longer sample here, or its text may be cut off.
const char* const kWidestCells[] = {"0x0000", "00, 00", "100.0%", "6000000", "-100.00%"};
const char* const kLpcWidestCells[] = {"0x00000000", "0000, 00", "100.0%", "6000000", "-100.00%"};

}  // namespace

CDialogBitTimer::CDialogBitTimer(QWidget* parent)
    : CDialogBitTimer(IDD_BITTIMER, CBitTimerCalc(BitTimerKind::Tervix), parent) {}

CDialogBitTimer::CDialogBitTimer(const CanBitTiming& start, QWidget* parent)
    : CDialogBitTimer(IDD_BITTIMER, CBitTimerCalc(BitTimerKind::Tervix, start), parent) {}

// The public constructors end up here, each with its template and kind of calculator. m_calc is
// complete before BuildDialog asks for its kind and hands it to the rows.
CDialogBitTimer::CDialogBitTimer(int templateId, CBitTimerCalc calc, QWidget* parent)
    : CBaseDlg(templateId, parent), m_calc(std::move(calc)) {}

CDialogBitTimer::~CDialogBitTimer() = default;

// Shares the template of the plain dialog; only the kind of calculator differs.
CDialogBitTimerTervixNet::CDialogBitTimerTervixNet(const CanBitTiming& start, QWidget* parent)
    : CDialogBitTimer(IDD_BITTIMER, CBitTimerCalc(BitTimerKind::TervixNet, start), parent) {}

CDialogBitTimerLpc::CDialogBitTimerLpc(std::uint32_t startWord, QWidget* parent)
    : CDialogBitTimer(IDD_BITTIMER_LPC, CBitTimerCalc(BitTimerKind::Lpc, startWord), parent) {}

void CDialogBitTimer::BuildDialog() {
    auto* layout = new QVBoxLayout(this);
    auto* fields = new QGridLayout;
    auto* clockLabel = AddCtrl<QLabel>(IDC_BT_CLOCK_LABEL);
    auto* clock = new CClockSpin(this);
    // This field is not made by AddCtrl, so it gets its id as object name here; OnDialogInit and
    // ReadFields reach it by that id.
    clock->setObjectName(QString::number(IDC_BT_CLOCK));
    clock->setRange(0, kBitTimerMaxClockMHz);
    // The default of two decimals would round a clock of 16.384 to 16.38 and so change the
    // calculated rates.
    clock->setDecimals(3);
    clockLabel->setBuddy(clock);
    fields->addWidget(clockLabel, 0, 0);
    fields->addWidget(clock, 0, 1);
    fields->addWidget(AddCtrl<QLabel>(IDC_BT_MHZ), 0, 2);

    auto* desiredLabel = AddCtrl<QLabel>(IDC_BT_DESIRED_LABEL);
    auto* desired = AddCtrl<QSpinBox>(IDC_BT_DESIRED);
    desired->setRange(0, kBitTimerMaxDesired);
    desiredLabel->setBuddy(desired);
    fields->addWidget(desiredLabel, 1, 0);
    fields->addWidget(desired, 1, 1);
    fields->addWidget(AddCtrl<QLabel>(IDC_BT_BPS), 1, 2);

    auto* sjwLabel = AddCtrl<QLabel>(IDC_BT_SJW_LABEL);
    auto* sjw = AddCtrl<QComboBox>(IDC_BT_SJW);
    // Item data equals the number shown, 0 to 3, so OnDialogInit can select by sjwSel and
    // ReadFields gets the same value back.
    for (int i = 0; i < 4; ++i) AddComboItem(sjw, static_cast<DWORD>(i), QString::number(i));
    sjwLabel->setBuddy(sjw);
    fields->addWidget(sjwLabel, 2, 0);
    fields->addWidget(sjw, 2, 1);
    fields->addWidget(AddCtrl<QLabel>(IDC_BT_PLUS_ONE), 2, 2);
    fields->setColumnStretch(3, 1);
    layout->addLayout(fields);

    auto* checks = new QHBoxLayout;
    checks->addWidget(AddCtrl<QCheckBox>(IDC_BT_TRIPLE));
    checks->addWidget(AddCtrl<QCheckBox>(IDC_BT_RULE));
    checks->addStretch(1);
    checks->addWidget(AddCtrl<QPushButton>(IDC_BT_CALC));
    layout->addLayout(checks);

    auto* listLabel = AddCtrl<QLabel>(IDC_BT_LIST_LABEL);
    layout->addWidget(listLabel);
    m_view = AddCtrl<QTreeView>(IDC_BT_LIST);
    // The view does not take ownership in setModel; being its child, the model is deleted with it.
    m_rows = new CBitTimerRows(m_calc, m_view);
    m_view->setModel(m_rows);
    m_view->setRootIsDecorated(false);
    // Spares the view from measuring each row, which matters with thousands of results.
    m_view->setUniformRowHeights(true);
    m_view->setAllColumnsShowFocus(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    listLabel->setBuddy(m_view);
    layout->addWidget(m_view, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = AddCtrl<QPushButton>(IDC_BT_OK);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(AddCtrl<QPushButton>(IDC_BT_CANCEL));
    layout->addLayout(buttons);

    for (int id : {IDC_BT_CLOCK_LABEL, IDC_BT_MHZ, IDC_BT_DESIRED_LABEL, IDC_BT_BPS, IDC_BT_SJW_LABEL, IDC_BT_PLUS_ONE,
                   IDC_BT_TRIPLE, IDC_BT_RULE, IDC_BT_CALC, IDC_BT_LIST_LABEL, IDC_BT_OK, IDC_BT_CANCEL})
        BindTemplateText(id);
    const bool lpc = m_calc.Kind() == BitTimerKind::Lpc;
    // Titles change their length with the language, so the columns are sized again whenever the
    // texts are set.
    BindRetext(m_view, [this, lpc] {
        m_rows->Retext();
        const int* widths = lpc ? kLpcWidths : kWidths;
        const char* const* cells = lpc ? kLpcWidestCells : kWidestCells;
        const QFontMetrics fm(m_view->header()->font());
        const QFontMetrics rowFm(m_view->font());
        for (int c = 0; c < 5; ++c) {
            const QString title = m_rows->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            // The widths are meant for an average character width of 6 pixels: 50 stays 50 at 6
            // and becomes 66 at 8.
            const int scaled = widths[c] * fm.averageCharWidth() / 6;
            const int cell = rowFm.horizontalAdvance(QString::fromLatin1(cells[c]));
            // The largest of the three counts, plus two characters of margin. With a character
            // width of 6, a scaled width of 96, a title of 40 and a cell of 70 give 96 + 12 = 108.
            m_view->setColumnWidth(c, std::max({scaled, fm.horizontalAdvance(title), cell}) + 2 * fm.averageCharWidth());
        }
    });
    m_view->setMinimumWidth(m_view->header()->length() + 4 * m_view->frameWidth() + 24);
    // Half as high again as the layout asks for. The list has the only stretch in the vertical
    // layout, so the extra height goes to it.
    resize(sizeHint().width(), sizeHint().height() * 3 / 2);

    connect(Ctrl<QPushButton>(IDC_BT_CALC), &QPushButton::clicked, this, [this] { Calculate(); });
    connect(ok, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(Ctrl<QPushButton>(IDC_BT_CANCEL), &QPushButton::clicked, this, [this] { reject(); });
    // Qt emits activated on Enter or a double click, on some platforms on a single click; clicked
    // comes with each mouse click on a row.
    connect(m_view, &QTreeView::activated, this, [this](const QModelIndex& i) { OnRowActivated(i.row()); });
    connect(m_view, &QTreeView::clicked, this, [this](const QModelIndex& i) { OnRowClicked(i.row()); });
}

// All fields must be set before Calculate, which reads them back into m_calc; one left out would
// overwrite the starting value.
BOOL CDialogBitTimer::OnDialogInit() {
    Ctrl<QDoubleSpinBox>(IDC_BT_CLOCK)->setValue(m_calc.clockMHz);
    // Clamped while still 64 bits wide, so that a huge rate ends at the maximum instead of
    // wrapping in the cast to int.
    Ctrl<QSpinBox>(IDC_BT_DESIRED)->setValue(static_cast<int>(std::clamp<std::int64_t>(m_calc.desired, 0, kBitTimerMaxDesired)));
    SelectComboByData(Ctrl<QComboBox>(IDC_BT_SJW), static_cast<DWORD>(m_calc.sjwSel));
    Ctrl<QCheckBox>(IDC_BT_TRIPLE)->setChecked(m_calc.triple);
    Ctrl<QCheckBox>(IDC_BT_RULE)->setChecked(m_calc.rule);
    Calculate();
    return TRUE;
}

void CDialogBitTimer::ReadFields() {
    m_calc.clockMHz = Ctrl<QDoubleSpinBox>(IDC_BT_CLOCK)->value();
    m_calc.desired = Ctrl<QSpinBox>(IDC_BT_DESIRED)->value();
    const DWORD sjw = GetComboSelData(Ctrl<QComboBox>(IDC_BT_SJW));
    // Any item data above 3 counts as 0, which keeps sjwSel within 0 to 3.
    m_calc.sjwSel = sjw <= 3 ? static_cast<int>(sjw) : 0;
    m_calc.triple = Ctrl<QCheckBox>(IDC_BT_TRIPLE)->isChecked();
    m_calc.rule = Ctrl<QCheckBox>(IDC_BT_RULE)->isChecked();
}

void CDialogBitTimer::Calculate() {
    ReadFields();
    m_calc.Calculate();
    m_rows->Refresh();
    // Without results this does nothing, and OnOk then finds no row to take.
    SelectRow(0);
}

int CDialogBitTimer::SelectedRow() const {
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void CDialogBitTimer::SelectRow(int row) {
    // Row 0 of an empty list is out of range too, so callers need not check for results.
    if (row < 0 || row >= m_calc.RowCount()) return;
    const QModelIndex index = m_rows->index(row, 0);
    // The Rows flag is needed because selectedRows, which SelectedRow relies on, lists only rows
    // selected in every column.
    m_view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_view->scrollTo(index);
    m_view->setFocus();
}

void CDialogBitTimer::OnOk() {
    const int row = SelectedRow();
    // Without a selected row the dialog stays open, so it is not accepted without a choice.
    if (row < 0) return;
    OnRowActivated(row);
}

void CDialogBitTimer::OnRowActivated(int row) {
    // The triple-sampling box counts as it is now, not as it was at the calculation.
    m_calc.triple = Ctrl<QCheckBox>(IDC_BT_TRIPLE)->isChecked();
    // If the calculator refuses the row, the dialog stays open.
    if (m_calc.ChooseRow(row)) accept();
}

// Does not look at the selection: the dialog closes with what the calculator holds, which
// OnRowClicked updates. It can therefore be accepted with an empty list.
void CDialogBitTimerLpc::OnOk() { accept(); }

// Unlike the base dialog this does not read the triple-sampling box again; the value from the last
// calculation counts.
void CDialogBitTimerLpc::OnRowActivated(int row) {
    if (m_calc.ChooseRow(row)) accept();
}

// A click already passes the row to the calculator but leaves the dialog open, so that OK needs
// only to accept.
void CDialogBitTimerLpc::OnRowClicked(int row) { m_calc.ChooseRow(row); }
