/*
 * Builds the advanced XCP page and moves values between its controls and a record the caller owns.
 * Two tables drive both directions: the field table ties check boxes and numbers to members, and
 * ForEachList does the same for the drop-down lists. The constructor creates the controls first,
 * then fills the lists, and only then loads starting values, because both tables find controls by
 * id. Two id lists decide what EnableControls may switch. A new setting therefore needs a control
 * in a group, an entry in one table and a place in the matching id list.
 */
#include "app/signals/ui/A2lAdvanceSetting.h"

#include "app/kit/CtrlUtility.h"
#include "app/kit/FieldTable.h"
#include "app/kit/RangeNumber.h"
#include "app/signals/XcpConfigInfo.h"
#include "app/signals/ui/A2lAdvanceSettingIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace {

// The table is built on the first call and shared by all pages, so it holds ids, member pointers
// and ranges but nothing of a single page; the page is passed in with each call.
const CFieldTable<XcpConfigInfo>& Fields() {
    static const auto t = CFieldTable<XcpConfigInfo>()
        .Check(IDC_ADV_AUTO_CONFIG, &XcpConfigInfo::AutoGetConfigFromECU)
        .Number(IDC_ADV_RETRIES, &XcpConfigInfo::CmdRetryTimes, {.max = 3})
        .Check(IDC_ADV_MASTER_BLOCK, &XcpConfigInfo::MasterBlockMode)
        .Number(IDC_ADV_MASTER_BLOCK_SIZE, &XcpConfigInfo::MasterMaxBlockSize, {.max = 255})
        .Check(IDC_ADV_SLAVE_BLOCK, &XcpConfigInfo::SlaveBlockMode)
        .Number(IDC_ADV_MIN_INTERVAL, &XcpConfigInfo::MasterMinTimeInterval, {.max = 255})
        .Check(IDC_ADV_INTERLEAVED, &XcpConfigInfo::InterleavedMode)
        .Number(IDC_ADV_INTERLEAVED_QUEUE, &XcpConfigInfo::InterleavedQueueSize, {.max = 255})
        .Number(IDC_ADV_RESPOND_TIMEOUT, &XcpConfigInfo::RespondTimeout, {.max = 3600000})
        .Number(IDC_ADV_CHECKSUM_TIMEOUT, &XcpConfigInfo::BuildChecksumTimeout, {.max = 3600000})
        .Check(IDC_ADV_PRESCALER, &XcpConfigInfo::IsSupportPrescaler)
        .Check(IDC_ADV_RECOVER, &XcpConfigInfo::IsSupportRecover)
        .Check(IDC_ADV_CLOSE_PID, &XcpConfigInfo::IsSupportClosePid)
        .Check(IDC_ADV_ENABLE_TIMESTAMP, &XcpConfigInfo::EnableTimestamp)
        .Number(IDC_ADV_MIN_DAQ, &XcpConfigInfo::MinimumDAQNum, {.max = 255})
        .Number(IDC_ADV_MAX_EVENT, &XcpConfigInfo::MaximumEventNum, {.max = 65535})
        .Number(IDC_ADV_ODT_MAX, &XcpConfigInfo::ODTMaxNum, {.min = 1, .max = 255})
        .Check(IDC_ADV_TS_SUPPORT, &XcpConfigInfo::TimeStampIsSupport)
        .Check(IDC_ADV_TS_FIXED, &XcpConfigInfo::SlaveModeFixed)
        .Number(IDC_ADV_TS_SIZE, &XcpConfigInfo::ByteCount, {.max = 4})
        .Number(IDC_ADV_TS_FACTOR, &XcpConfigInfo::Factor, {.max = 65535});
    return t;
}

// The lists: values with texts that are the same in every language.
struct ListItem {
    // Stored as the item's data and used to find and read the choice, so values may have gaps and
    // the order of the items is free.
    DWORD value;
    // Turned into a QString as Latin-1, so other characters would come out wrong.
    const char* text;
};
constexpr ListItem kIdentity[] = {{0, "Absolute"}, {1, "Relative Byte"}, {2, "Relative Word"}, {3, "Relative Word Aligned"}};
// These are the numbers kept in the record, so an item may be moved but not renumbered.
constexpr ListItem kOptimization[] = {{0, "Default"},     {1, "ODT_TYPE_16"},        {2, "ODT_TYPE_32"},
                                      {3, "ODT_TYPE_64"}, {4, "ODT_TYPE_ALIGNMENT"}, {5, "MAX_ENTRY_SIZE"}};
constexpr ListItem kOverload[] = {{0, "None"}, {1, "PID"}, {2, "Events"}};
// "DAQ" is 3, as the device reads it.
constexpr ListItem kAddrExtend[] = {{0, "Free"}, {1, "ODT"}, {3, "DAQ"}};
// The byte count itself is the value: choosing "4", the item at index 2, stores 4.
constexpr ListItem kOdtBytes[] = {{1, "1"}, {2, "2"}, {4, "4"}, {8, "8"}};
// The codes do not follow the length of time: the picosecond steps come after 1s. They also differ
// from the units of the DAQ events, where ms is 5; here 1ms is 6.
constexpr ListItem kTimeStampUnit[] = {{0, "1ns"},    {1, "10ns"}, {2, "100ns"}, {3, "1us"},  {4, "10us"},
                                       {5, "100us"},  {6, "1ms"},  {7, "10ms"},  {8, "100ms"}, {9, "1s"},
                                       {10, "1ps"},   {11, "10ps"}, {12, "100ps"}};

// Takes the array by reference, so the length comes from the table and cannot drift from it. The
// first item is chosen so that a list shows something even before a value is loaded.
template <std::size_t N>
void FillList(QComboBox* combo, const ListItem (&items)[N]) {
    for (const ListItem& item : items) AddComboItem(combo, item.value, QString::fromLatin1(item.text));
    combo->setCurrentIndex(0);
}

// Controls the device does not support: shown, never editable.
constexpr int kAlwaysDisabled[] = {IDC_ADV_INTERLEAVED, IDC_ADV_INTERLEAVED_QUEUE, IDC_ADV_PRESCALER,
                                   IDC_ADV_RECOVER,     IDC_ADV_CLOSE_PID,         IDC_ADV_MAX_EVENT,
                                   IDC_ADV_OPTIMIZATION};
// The controls that EnableControls switches on and off. IDC_ADV_ENABLE_TIMESTAMP stands in neither
// list, which is why its state is left alone. An id must not be in both lists, or the always
// disabled one wins.
constexpr int kFollowing[] = {IDC_ADV_AUTO_CONFIG,     IDC_ADV_RETRIES,         IDC_ADV_MASTER_BLOCK,
                              IDC_ADV_MASTER_BLOCK_SIZE, IDC_ADV_SLAVE_BLOCK,   IDC_ADV_MIN_INTERVAL,
                              IDC_ADV_RESPOND_TIMEOUT, IDC_ADV_CHECKSUM_TIMEOUT, IDC_ADV_MIN_DAQ,
                              IDC_ADV_IDENTITY,        IDC_ADV_OVERLOAD,        IDC_ADV_ADDR_EXTEND,
                              IDC_ADV_ODT_BYTES,       IDC_ADV_ODT_MAX,         IDC_ADV_TS_SUPPORT,
                              IDC_ADV_TS_FIXED,        IDC_ADV_TS_SIZE,         IDC_ADV_TS_FACTOR,
                              IDC_ADV_TS_UNIT};

}  // namespace

// QWidget is the first base, so it is already built when CCtrlHost receives the pointer.
A2lAdvanceSetting::A2lAdvanceSetting(QWidget* parent) : QWidget(parent), CCtrlHost(this, IDD_A2L_ADVANCE) {
    setObjectName(QString::number(IDD_A2L_ADVANCE));
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    // A group with rows of check boxes (full width) and labelled fields.
    struct Row {
        // For a labelled row only the first letter of the kind counts: 'l' makes a drop-down list,
        // anything else a number field. A check box row ignores it.
        int ctrlId;
        UINT labelId;  // 0: a check box with its own text
        const char* kind;
    };
    // Builds one titled box and appends it to a column. With a title id the text follows the
    // language and the literal may be null; with id 0 the literal is used and must be given.
    auto group = [&](QVBoxLayout* column, UINT titleId, const char* literalTitle, std::initializer_list<Row> rows) {
        auto* box = new QGroupBox(this);
        if (titleId) BindText(box, titleId);
        else box->setTitle(QString::fromLatin1(literalTitle));
        auto* grid = new QGridLayout(box);
        // Counts grid rows. In the general group the check box takes row 0 across both columns,
        // then the label goes to row 1, column 0 and its field to row 1, column 1; the count moves
        // on only after the field.
        int r = 0;
        for (const Row& row : rows) {
            if (row.labelId == 0) {
                grid->addWidget(AddCtrl<QCheckBox>(row.ctrlId, box), r++, 0, 1, 2);
                continue;
            }
            auto* label = new QLabel(box);
            BindText(label, row.labelId);
            grid->addWidget(label, r, 0);
            QWidget* field = nullptr;
            if (row.kind[0] == 'l') {
                field = AddCtrl<QComboBox>(row.ctrlId, box);
            } else {
                field = AddCtrl<CRangeNumber>(row.ctrlId, box);
                // Room for the longest value (3600000) however long the label.
                field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 12);
            }
            grid->addWidget(field, r++, 1);
        }
        grid->setColumnStretch(1, 1);
        column->addWidget(box);
    };
    group(left, IDS_ADV_GROUP_GENERAL, nullptr,
          {{IDC_ADV_AUTO_CONFIG, 0, ""}, {IDC_ADV_RETRIES, IDS_ADV_RETRIES, "n"}});
    group(left, IDS_ADV_GROUP_PROTOCOL, nullptr,
          {{IDC_ADV_MASTER_BLOCK, 0, ""},
           {IDC_ADV_MASTER_BLOCK_SIZE, IDS_ADV_MASTER_BLOCK_SIZE, "n"},
           {IDC_ADV_SLAVE_BLOCK, 0, ""},
           {IDC_ADV_MIN_INTERVAL, IDS_ADV_MIN_INTERVAL, "n"},
           {IDC_ADV_INTERLEAVED, 0, ""},
           {IDC_ADV_INTERLEAVED_QUEUE, IDS_ADV_INTERLEAVED_QUEUE, "n"}});
    group(left, IDS_ADV_GROUP_TIMEOUTS, nullptr,
          {{IDC_ADV_RESPOND_TIMEOUT, IDS_ADV_RESPOND_TIMEOUT, "n"},
           {IDC_ADV_CHECKSUM_TIMEOUT, IDS_ADV_CHECKSUM_TIMEOUT, "n"}});
    // Takes up the spare height, so the groups stay at the top when the other column is taller.
    left->addStretch(1);
    // "DAQ" reads the same in every language, hence the literal title.
    group(right, 0, "DAQ",
          {{IDC_ADV_PRESCALER, 0, ""},
           {IDC_ADV_RECOVER, 0, ""},
           {IDC_ADV_CLOSE_PID, 0, ""},
           {IDC_ADV_ENABLE_TIMESTAMP, 0, ""},
           {IDC_ADV_MIN_DAQ, IDS_ADV_MIN_DAQ, "n"},
           {IDC_ADV_MAX_EVENT, IDS_ADV_MAX_EVENT, "n"},
           {IDC_ADV_IDENTITY, IDS_ADV_IDENTITY, "l"},
           {IDC_ADV_OPTIMIZATION, IDS_ADV_OPTIMIZATION, "l"},
           {IDC_ADV_OVERLOAD, IDS_ADV_OVERLOAD, "l"},
           {IDC_ADV_ADDR_EXTEND, IDS_ADV_ADDR_EXTEND, "l"},
           {IDC_ADV_ODT_BYTES, IDS_ADV_ODT_BYTES, "l"},
           {IDC_ADV_ODT_MAX, IDS_ADV_ODT_MAX, "n"}});
    group(right, IDS_ADV_GROUP_TIMESTAMP, nullptr,
          {{IDC_ADV_TS_SUPPORT, 0, ""},
           {IDC_ADV_TS_FIXED, 0, ""},
           {IDC_ADV_TS_SIZE, IDS_ADV_TS_SIZE, "n"},
           {IDC_ADV_TS_FACTOR, IDS_ADV_TS_FACTOR, "n"},
           {IDC_ADV_TS_UNIT, IDS_ADV_UNIT, "l"}});
    right->addStretch(1);

    // The lists need their items before LoadConfig below, which chooses an item by its value.
    FillList(Ctrl<QComboBox>(IDC_ADV_IDENTITY), kIdentity);
    FillList(Ctrl<QComboBox>(IDC_ADV_OPTIMIZATION), kOptimization);
    FillList(Ctrl<QComboBox>(IDC_ADV_OVERLOAD), kOverload);
    FillList(Ctrl<QComboBox>(IDC_ADV_ADDR_EXTEND), kAddrExtend);
    FillList(Ctrl<QComboBox>(IDC_ADV_ODT_BYTES), kOdtBytes);
    FillList(Ctrl<QComboBox>(IDC_ADV_TS_UNIT), kTimeStampUnit);
    Fields().Prepare(*this);
    // The number field for ODTMaxNum starts at 1, so the starting record sets it to 1 to stay
    // within the range; the other members keep their defaults.
    LoadConfig(XcpConfigInfo{.ODTMaxNum = 1});
    EnableControls(true);
}

namespace {
// The lists and the record members they show.
template <class F>
void ForEachList(F&& f) {
    // The function is called with one member pointer after another, and their types may differ, so
    // callers pass a generic lambda.
    f(IDC_ADV_IDENTITY, &XcpConfigInfo::IdentityFieldType);
    f(IDC_ADV_OPTIMIZATION, &XcpConfigInfo::OptimizationType);
    f(IDC_ADV_OVERLOAD, &XcpConfigInfo::OverLoadFlag);
    f(IDC_ADV_ADDR_EXTEND, &XcpConfigInfo::AddrExtend);
    f(IDC_ADV_ODT_BYTES, &XcpConfigInfo::ODTByteNum);
    f(IDC_ADV_TS_UNIT, &XcpConfigInfo::TimeStampUnit);
}
}  // namespace

void A2lAdvanceSetting::LoadConfig(const XcpConfigInfo& info) {
    Fields().Load(*this, info);
    // A value no item has leaves the list as it was.
    ForEachList([&](int id, auto member) { SelectComboByData(Ctrl<QComboBox>(id), static_cast<DWORD>(info.*member)); });
}

// Writes only the members the two tables name; the rest of the record, such as addresses and
// events, stays as the caller had it.
void A2lAdvanceSetting::SaveConfig(XcpConfigInfo& info) {
    Fields().Save(*this, info);
    ForEachList([&](int id, auto member) {
        // A list without a choice returns CB_ERR, and the member then keeps its value. The cast
        // goes to the member's own type; the reference has to be removed first, because decltype
        // of info.*member is a reference.
        const DWORD value = GetComboSelData(Ctrl<QComboBox>(id));
        if (value != static_cast<DWORD>(CB_ERR))
            info.*member = static_cast<std::remove_reference_t<decltype(info.*member)>>(value);
    });
}

void A2lAdvanceSetting::EnableControls(bool enable) {
    for (int id : kFollowing)
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(enable);
    // Runs last, so these stay off even when the page is enabled.
    for (int id : kAlwaysDisabled)
        if (QWidget* w = GetDlgItem(id)) w->setEnabled(false);
}

// Disabling a parent also blocks its children, and enabling it does not bring back a child that
// was disabled by itself. The second call therefore sets the controls one by one, and after
// EnableAll(false) a plain setEnabled(true) would not be enough.
void A2lAdvanceSetting::EnableAll(bool enable) {
    setEnabled(enable);
    EnableControls(enable);
}
