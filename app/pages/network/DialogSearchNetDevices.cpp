/*
 * Runs a timed device search and lets the user pick one of the answers. OnSearch empties the list,
 * sends the first search and sets a timer; OnTimer then collects answers into m_results and
 * appends their rows until the clock reports the end and ShowSearchEnd writes the note. A row's
 * number is also its index in m_results, so rows must not be sorted or removed singly. m_chosen
 * holds the device to check when it is found and, after OK, the one the user took.
 */
#include "app/pages/network/DialogSearchNetDevices.h"

#include "app/kit/CheckedReportList.h"
#include "app/kit/CtrlTexts.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceRequest.h"
#include "app/device/DeviceUtility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/ReportList.h"
#include "app/kit/UiSeams.h"
#include "app/pages/network/DialogNetDeviceNetConfig.h"
#include "app/pages/network/DialogSearchNetDevicesIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Preset until the main frame passes its device: a TERVIX-KE1 at the factory address.
constexpr int kPresetModel = 8;
constexpr wchar_t kPresetIp[] = L"192.168.0.2";
constexpr DWORD kDefaultKind = 3;


}  // namespace

CDialogSearchNetDevices::CDialogSearchNetDevices(QWidget* parent) : CBaseDlg(search_net::kTemplate, parent) {
    m_chosen.Model = kPresetModel;
    m_chosen.Ip = kPresetIp;
}

// The timer's callback holds this object, so the timer must end with it even when OnDialogDestroy
// has not run.
CDialogSearchNetDevices::~CDialogSearchNetDevices() { GetTimerHost().KillTimer(this, search_net::kTimerId); }

void CDialogSearchNetDevices::BuildDialog() {
    auto* list = AddCtrl<CReportList>(search_net::IDC_LIST);
    list->SetCheckBoxes(true);
    list->SetColumns(search_net::kColumns);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    BindRetext(list, [list] { list->RetextColumns(); });
    // Room for the longest address texts at the dialog's font.
    WidenColumnFor(list, 2, QStringLiteral("255.255.255.255"));
    WidenColumnFor(list, 3, QStringLiteral("FF:FF:FF:FF:FF:FF"));
    // Summed after the widening above, so that the minimum width takes in the widened address
    // columns.
    int listWidth = 0;
    for (int column = 0; column < list->columnCount(); ++column) listWidth += list->columnWidth(column);
    list->setMinimumSize(listWidth + 24, 220);

    auto* options = new QGridLayout;
    options->addWidget(AddCtrl<QCheckBox>(search_net::IDC_BIND), 0, 0);
    options->addWidget(AddCtrl<QComboBox>(search_net::IDC_ADAPTER), 0, 1, 1, 2);
    options->addWidget(AddCtrl<QLabel>(search_net::IDC_KIND_LABEL), 1, 0);
    options->addWidget(AddCtrl<QComboBox>(search_net::IDC_KIND), 1, 1);
    options->addWidget(AddCtrl<QPushButton>(search_net::IDC_SEARCH), 1, 2);
    options->addWidget(AddCtrl<QLabel>(search_net::IDC_PROGRESS_LABEL), 2, 0);
    options->addWidget(AddCtrl<QProgressBar>(search_net::IDC_PROGRESS), 2, 1, 1, 2);
    options->setColumnStretch(1, 1);
    // Adapter descriptions can be long; with this policy the combo's width follows the minimum
    // length set below, not its longest entry.
    Ctrl<QComboBox>(search_net::IDC_ADAPTER)->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Ctrl<QComboBox>(search_net::IDC_ADAPTER)->setMinimumContentsLength(24);
    Ctrl<QProgressBar>(search_net::IDC_PROGRESS)->setTextVisible(false);

    // Room for three lines is kept, so that the dialog neither grows nor
    // scrolls when the note comes.
    auto* note = AddCtrl<QLabel>(search_net::IDC_NOTE);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    note->setMinimumHeight(3 * note->fontMetrics().lineSpacing());

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addWidget(note);
    layout->addLayout(options);
    layout->addLayout(AddButtonRow(*this, {search_net::IDC_MODIFY, search_net::IDC_CLEAR}, {IDOK, IDCANCEL}));
    for (int id :
         {search_net::IDC_BIND, search_net::IDC_KIND_LABEL, search_net::IDC_SEARCH, search_net::IDC_PROGRESS_LABEL})
        BindTemplateText(id);
    BindCombo(search_net::IDC_KIND, NetSearchKindOptions(), kDefaultKind);

    // m_check names the row that has to give way, or a negative number for none. With row 0
    // checked, checking row 2 gives 0, and that row is unchecked. SetChecked raises this signal
    // again, so the handler is entered a second time for the other row.
    connect(list, &CReportList::RowCheckChanged, this, [this, list](int row, bool checked) {
        const int other = m_check.OnCheckChanged(row, checked);
        if (other >= 0) list->SetChecked(other, false);
    });
    connect(list, &CReportList::RowDoubleClicked, this, &CDialogSearchNetDevices::ModifyRow);
    connect(Ctrl<QCheckBox>(search_net::IDC_BIND), &QCheckBox::clicked, this,
            [this](bool on) { Ctrl<QComboBox>(search_net::IDC_ADAPTER)->setEnabled(on); });
    connect(Ctrl<QPushButton>(search_net::IDC_SEARCH), &QPushButton::clicked, this, &CDialogSearchNetDevices::OnSearch);
    connect(Ctrl<QPushButton>(search_net::IDC_MODIFY), &QPushButton::clicked, this, &CDialogSearchNetDevices::OnModify);
    connect(Ctrl<QPushButton>(search_net::IDC_CLEAR), &QPushButton::clicked, this, &CDialogSearchNetDevices::OnClear);
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogSearchNetDevices::accept);
    connect(Ctrl<QPushButton>(IDCANCEL), &QPushButton::clicked, this, &CDialogSearchNetDevices::reject);
}

BOOL CDialogSearchNetDevices::OnDialogInit() {
    SelectComboByData(Ctrl<QComboBox>(search_net::IDC_KIND), kDefaultKind);
    Ctrl<QProgressBar>(search_net::IDC_PROGRESS)->setRange(0, CNetSearchClock::kTicks);
    Ctrl<QProgressBar>(search_net::IDC_PROGRESS)->setValue(0);
    const CGenGlobal* settings = CGenGlobal::Instance();
    FillAdapters(settings ? settings->BindAdapterDesc : std::wstring());
    const bool bind = settings && settings->BindAdapter != 0;
    Ctrl<QCheckBox>(search_net::IDC_BIND)->setChecked(bind);
    // setChecked does not emit clicked, so the handler that enables the combo does not run here.
    Ctrl<QComboBox>(search_net::IDC_ADAPTER)->setEnabled(bind);
    SelectComboByData(Ctrl<QComboBox>(search_net::IDC_KIND),
                      settings ? static_cast<DWORD>(settings->SearchType) : kDefaultKind);
    // The first search starts with the dialog. It reads adapter, binding and kind from the
    // controls, so they must be set before this call.
    OnSearch();
    return TRUE;
}

BOOL CDialogSearchNetDevices::OnDialogDestroy() {
    // The protocols' receive loops stay as they are; only our ticks end.
    GetTimerHost().KillTimer(this, search_net::kTimerId);
    // Closing in mid-search would otherwise leave the clock running, and OnSearch would return at
    // once when the dialog is opened again.
    m_clock = CNetSearchClock();
    return TRUE;
}

void CDialogSearchNetDevices::FillAdapters(const std::optional<std::wstring>& preferred) {
    GetLocalAdapters(m_adapters);  // a host without adapters keeps the list it had
    auto* combo = Ctrl<QComboBox>(search_net::IDC_ADAPTER);
    combo->clear();
    for (size_t i = 0; i < m_adapters.size(); ++i)
        AddComboItem(combo, static_cast<DWORD>(i), Q(AdapterEntryText(m_adapters[i])));
    combo->setCurrentIndex(PickAdapter(m_adapters, preferred));
}

int CDialogSearchNetDevices::SelectedAdapter() const {
    // The item data is an index into m_adapters. A number outside the list, as with an empty one,
    // counts as no selection.
    const DWORD data = GetComboSelData(Ctrl<QComboBox>(search_net::IDC_ADAPTER));
    return data < m_adapters.size() ? static_cast<int>(data) : -1;
}

int CDialogSearchNetDevices::SearchFlags() const {
    return static_cast<int>(GetComboSelData(Ctrl<QComboBox>(search_net::IDC_KIND)));
}

void CDialogSearchNetDevices::OnSearch() {
    if (m_clock.Running()) return;
    // The adapter is found again by its description, because its index can shift when adapters
    // come or go. The text is copied into a temporary optional for the call, so it outlives the
    // refill of m_adapters.
    const int before = SelectedAdapter();
    if (before >= 0) FillAdapters(m_adapters[static_cast<size_t>(before)].Description);
    else FillAdapters(std::nullopt);

    OnClear();
    m_clock.Start();
    Ctrl<QProgressBar>(search_net::IDC_PROGRESS)->setValue(0);
    Ctrl<QLabel>(search_net::IDC_NOTE)->clear();

    const bool bind = Ctrl<QCheckBox>(search_net::IDC_BIND)->isChecked();
    // Asked again after the refill: the index in "before" belongs to the old list.
    const int adapter = SelectedAdapter();
    // The empty text binds to every adapter.
    const std::wstring address = bind && adapter >= 0 ? m_adapters[static_cast<size_t>(adapter)].Ip : std::wstring();
    IDeviceMgr* mgr = GetDeviceMgr();
    mgr->SetNetBindAddress(address);
    // Taken before the search goes out, so that ShowSearchEnd can subtract what had arrived
    // earlier.
    m_listenAtStart = mgr->GetNetListenReport();
    const int flags = SearchFlags();
    // The choices are stored when a search starts, not on OK, so they remain after Cancel too.
    if (CGenGlobal* settings = CGenGlobal::Instance()) {
        settings->BindAdapter = bind ? 1 : 0;
        settings->BindAdapterDesc = bind && adapter >= 0 ? m_adapters[static_cast<size_t>(adapter)].Description : L"";
        settings->SearchType = flags;
    }
    mgr->StartNetSearch(flags);

    Ctrl<QPushButton>(search_net::IDC_SEARCH)->setEnabled(false);
    // Repeated broadcasts read the kind from this combo again, so changing it now would mix two
    // kinds in one search.
    Ctrl<QComboBox>(search_net::IDC_KIND)->setEnabled(false);
    GetTimerHost().SetTimer(this, search_net::kTimerId, CNetSearchClock::kTickMs, [this] { OnTimer(); });
}

void CDialogSearchNetDevices::OnTimer() {
    const CNetSearchClock::Step step = m_clock.Tick();
    if (step.progress == 0) return;  // a tick after the search ended
    Ctrl<QProgressBar>(search_net::IDC_PROGRESS)->setValue(step.progress);
    IDeviceMgr* mgr = GetDeviceMgr();
    // Answers are collected before the end is handled, so that those waiting at the last tick are
    // listed before ShowSearchEnd decides that nothing was found.
    if (const int count = mgr->GetNetSearchResultCount(); count > 0) {
        std::vector<DevConnectInfo> answers(static_cast<size_t>(count));
        const int moved = mgr->GetNetSearchResults(answers.data(), count);
        // The second bound keeps the loop inside the array whatever number the call returns.
        for (int i = 0; i < moved && i < count; ++i) AddFoundDevice(m_results, answers[static_cast<size_t>(i)]);
        AddRows();
    }
    if (step.finished) {
        GetTimerHost().KillTimer(this, search_net::kTimerId);
        Ctrl<QComboBox>(search_net::IDC_KIND)->setEnabled(true);
        Ctrl<QPushButton>(search_net::IDC_SEARCH)->setEnabled(true);
        ShowSearchEnd();
    } else if (step.broadcast) {
        // Asks again on the ticks the clock picks, as a broadcast or its answer can get lost.
        mgr->StartNetSearch(SearchFlags());
    }
}

void CDialogSearchNetDevices::ShowSearchEnd() {
    const NetListenReport now = GetDeviceMgr()->GetNetListenReport();
    // The cases go from the strongest cause down. A port in use is reported even when devices were
    // found; the other notes need an empty list. With devices listed and the port free the text
    // stays empty, which clears the note.
    std::wstring text;
    if (now.portInUse) {
        // Nothing can reach this program: say who has the answers.
        text = PortInUseText(now.port);
    } else if (m_results.empty() && now.searchSendError) {
        // Nothing could answer: the search never went out.
        text = LoadLangString(search_net::IDS_SEARCH_NO_ROUTE);
    } else if (m_results.empty()) {
        text = LoadLangString(search_net::IDS_NO_DEVICE_ANSWERED);
        // What came during this search that could not be read.
        NetListenReport came;
        // Unsigned counters would wrap if the later one were smaller: 12 after 10 gives 2, but 3
        // after 10 gives 0 and not a huge number.
        auto since = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
        came.unreadableBytes = since(now.unreadableBytes, m_listenAtStart.unreadableBytes);
        came.overlongDatagrams = since(now.overlongDatagrams, m_listenAtStart.overlongDatagrams);
        came.unreadableAnswers = since(now.unreadableAnswers, m_listenAtStart.unreadableAnswers);
        if (const std::wstring garbled = UnreadableSearchText(came); !garbled.empty()) text += L" " + garbled;
    }
    Ctrl<QLabel>(search_net::IDC_NOTE)->setText(Q(text));
}

void CDialogSearchNetDevices::AddRows() {
    auto* list = Ctrl<CReportList>(search_net::IDC_LIST);
    // Starts at the list's own count, so rows of earlier ticks keep their check marks: with 2 rows
    // shown and 5 results, rows 2 to 4 are added.
    for (int row = list->RowCount(); row < static_cast<int>(m_results.size()); ++row) {
        const DevConnectInfo& found = m_results[static_cast<size_t>(row)];
        QStringList texts;
        for (const std::wstring& cell : FoundDeviceRowTexts(row, found)) texts << Q(cell);
        list->AddRow(texts, static_cast<qulonglong>(row));
        // A check by code runs the one-checked-row rule like the user's.
        if (IsSameFoundDevice(found, m_chosen)) list->SetChecked(row, true);
    }
    // The columns keep their widths unless an address or serial number needs more.
    FitReportColumns(list);
}

void CDialogSearchNetDevices::accept() {
    const int row = FirstCheckedRow(Ctrl<CReportList>(search_net::IDC_LIST));
    if (row < 0 || row >= static_cast<int>(m_results.size())) {
        ShowPlainMessageById(this, search_net::IDS_SELECT_FIRST);
        return;
    }
    // Written only here, once a valid row is checked, so a cancelled dialog still returns the
    // device it was given.
    m_chosen = m_results[static_cast<size_t>(row)];
    CBaseDlg::accept();
}

void CDialogSearchNetDevices::OnModify() {
    // The checked row counts, not the highlighted one; a double click goes straight to ModifyRow
    // with its own row.
    const int row = FirstCheckedRow(Ctrl<CReportList>(search_net::IDC_LIST));
    if (row < 0) {
        ShowPlainMessageById(this, search_net::IDS_SELECT_FIRST);
        return;
    }
    ModifyRow(row);
}

void CDialogSearchNetDevices::ModifyRow(int row) {
    if (row < 0 || row >= static_cast<int>(m_results.size())) return;
    // GetNetInfo takes no device and reads from the current one, so the listed logger must be made
    // current first.
    GetDeviceMgr()->SetCurDevice(m_results[static_cast<size_t>(row)]);
    // Two levels of result come back: an empty "read" means the wait was broken off and needs no
    // message, while an empty value inside it means that the device could not be read.
    const auto read = WaitForDevice(this, [](IDeviceMgr& devices) {
        NetInfoRecord info;
        return devices.GetNetInfo(&info) ? std::optional(info) : std::nullopt;
    });
    if (!read) return;  // the user stopped waiting
    if (!read->value) {
        ShowPlainMessageById(this, search_net::IDS_READ_FAILED);
        return;
    }
    CDialogNetDeviceNetConfig setup(*read->value, this);
    setup.DoModal();
    const NetInfoRecord edited = setup.GetNetInfo();
    // The configuration of the found device's own model: another model's
    // next download must not carry these addresses.
    if (IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCfg(edited.Device.Model)) cfg->SetNetInfo(&edited);
}

void CDialogSearchNetDevices::OnClear() {
    // Results, rows and m_check must be cleared together. A row number left in m_check would
    // uncheck a row of the new list that has nothing to do with the old one. While a search runs,
    // later answers fill the list again from row 0.
    m_results.clear();
    Ctrl<CReportList>(search_net::IDC_LIST)->ClearRows();
    m_check.Reset();
}
