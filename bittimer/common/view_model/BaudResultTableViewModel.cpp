/*
 * Backs the result table of one phase. The property setters store the parameters and mark them
 * modified; Calculate hands them to the device's calculator and turns the returned list into rows.
 * Column filters then choose among those rows without a new calculation. SetDevice has to come
 * before Calculate when the device changes, because it sets the device row, the clock and the SJW
 * limits that the calculation uses. The modified flag ties edits to results: setters raise it and
 * only Calculate clears it.
 */
#include "bittimer/common/view_model/BaudResultTableViewModel.h"

#include <QtGlobal>
#include <cmath>
#include <limits>
#include <vector>

#include "bindery/base/Log.h"
#include "bindery/base/StrUtils.h"
#include "bindery/qt/Translator.h"
#include "bindery/vm/DelegateCommand.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/common/BaudConverter.h"
#include "bittimer/common/FloatPercentConverter.h"
#include "bittimer/common/view_model/CANBaud.h"
#include "bittimer/common/view_model/OptionText.h"
#include "platform/NumText.h"

namespace {

const BitTimerFactory& Factory() { return BitTimerFactory::Instance(); }

// kbit/s text to bit/s, truncated toward zero; out-of-range texts saturate.
int KbpsToBps(double kbps) {
    // The fraction of a bit per second is dropped: 83.3333 kbit/s gives 83333.3 and so 83333.
    const double bps = std::trunc(kbps * 1000.0);
    // Both range comparisons below are false for NaN, so it has to be caught here or it would
    // reach the cast.
    if (!(bps == bps)) return 0;  // NaN
    // The limits are tested before the cast because converting a double outside int's range is
    // undefined; 3000000 kbit/s becomes 2147483647.
    if (bps >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (bps <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(bps);
}

}  // namespace

BaudResultTableViewModel::BaudResultTableViewModel(bool dataPhase) : isDataPhase(dataPhase) {
    // The nominal phase keeps the 500 kbit/s default of BitTimingParams.
    if (dataPhase) params.desiredRate = 4000000;
}

BaudResultTableViewModel* BaudResultTableViewModel::Create(bool dataPhase) {
    using T = BaudResultTableViewModel;
    T* t = new T(dataPhase);
    t->RegisterCommand("Sort", new vm::DelegateCommand<vm::ViewModelArrayExt>(t, &vm::ViewModelArrayExt::Sort));
    t->InstallAccessors<T>("canclockvalue_", &T::GetClock, &T::SetClock);
    t->InstallAccessors<T>("canclockoptions_", &T::GetClockOptions, nullptr);
    t->InstallAccessors<T>("sjw_", &T::GetSjw, &T::SetSjw);
    t->InstallAccessors<T>("sjwoptions_", &T::GetSjwOptions, nullptr);
    t->InstallAccessors<T>("triplesmp_", &T::GetTripleSmp, &T::SetTripleSmp);
    t->InstallAccessors<T>("bauddesired_", &T::GetBaudDesired, &T::SetBaudDesired);
    t->InstallAccessors<T>("bauddesiredoptions_", &T::GetBaudOptions, nullptr);
    t->InstallAccessors<T>("allowdiffpercent_", &T::GetAllowDiff, &T::SetAllowDiff);
    t->InstallAccessors<T>("match_tseg2gtsjw_rule_", &T::GetTseg2Rule, &T::SetTseg2Rule);
    t->InstallAccessors<T>("brp_filter", &T::GetBrpFilter, &T::SetBrpFilter);
    t->InstallAccessors<T>("tseg1_filter", &T::GetTseg1Filter, &T::SetTseg1Filter);
    t->InstallAccessors<T>("tseg2_filter", &T::GetTseg2Filter, &T::SetTseg2Filter);
    // Rows look up their cell converters in this table by name, so these names must agree with the
    // ones used in the column rule.
    t->RegisterConverter("converter_smp", new FloatPercentConverter(2));
    t->RegisterConverter("converter_baud", new BaudConverter());
    t->RegisterConverter("converter_diffpercent", new FloatPercentConverter(2));
    t->InstallAccessors<T>("devisfd_", &T::GetIsFd, nullptr);
    t->InstallAccessors<T>("devsupporttriplesmp_", &T::GetSupportsTripleSmp, nullptr);
    t->InstallAccessors<T>("devshowsjwplus1_", &T::GetShowSjwPlusOne, nullptr);
    t->InstallAccessors<T>("group_title_", &T::GetGroupTitle, nullptr);
    // BitTimerViewModel::GetOutput reads this property by name and treats a failed read as
    // unmodified, so after a rename here alone the prompt to recalculate would no longer appear.
    t->InstallAccessors<T>("parammodified", &T::GetParamModified, nullptr);
    return t;
}

// Writes the parameters directly and not through Change, so switching the device does not mark the
// table modified. A calculation has to follow for the rows to match the new device, as in
// BitTimerViewModel::OnDeviceChanged.
void BaudResultTableViewModel::SetDevice(int row) {
    devIndex = row;
    supportsTripleSampling = Factory().SupportsTripleSampling(row);
    isFd = Factory().IsFd(row);
    showSjwPlusOne = Factory().ShowSjwPlusOne(row);
    params.clockMHz = Factory().GetFixedClock(row);
    // Only the upper limit is applied here: with a maximum of 3, an SJW of 8 becomes 3 and 2
    // stays. The lower limit comes from the option list below.
    params.sjw = std::min(params.sjw, Factory().GetMaxSjw(row, isDataPhase));
    // Lists that count SJW in time quanta start at 1: a value below the list
    // (the initial 0) takes its first entry, so that the box shows what is used.
    base::Value options;
    Factory().GetSjwOptions(row, isDataPhase, options);
    const std::vector<std::string> entries = SplitOptions(options);
    if (!entries.empty()) {
        // The first entry is taken as the lowest value: a list starting at 1 raises 0 to 1, one
        // starting at 0 leaves it.
        const int first = base::StrUtils::ToInt(entries.front());
        if (params.sjw < first) params.sjw = first;
    }
}

bool BaudResultTableViewModel::Calculate(const std::string&) {
    BitTimerResultList list;
    // The calculator lives only for this block, so its results are copied into list before it
    // goes. Without a calculator, or when Calc returns false, list stays empty and the table ends
    // up without rows.
    if (std::unique_ptr<IBitTimer> calc = Factory().CreateCalculator(devIndex, isDataPhase)) {
        if (calc->Calc(params)) calc->GetResults(list);
    }
    Reset();
    std::vector<vm::ViewModel*> rows;
    rows.reserve(list.Size());
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const IBitTimerResultItem* item = list.At(i);
        // CANBaud copies the values out of the item, so the rows do not depend on list after this
        // method returns. The row takes over the reference of the new model.
        if (item) rows.push_back(new ViewModelItemEx(new CANBaud(*item)));
    }
    // One insertion for all rows: a sorted table sorts once, not once per row.
    if (!rows.empty()) vm::ViewModelArrayExt::Add(rows, -1);
    // This runs even when no row was inserted, so readers of the current row must still test for
    // null.
    SetCurrent(0);
    // Cleared also when nothing was found, so that the output text goes on to EmptyReason and does
    // not stay at the prompt.
    paramModified = false;
    return true;
}

CANBaud* BaudResultTableViewModel::GetCurrentItemModel() const {
    vm::ViewModel* row = Get(GetCurrent());
    if (!row) {
        BINDERY_LOG_CHECK("vm != NULL");
        return nullptr;
    }
    return dynamic_cast<CANBaud*>(row->GetModel());
}

// Null can also mean that the row's model is not a CANBaud, since the cast then fails.
CANBaud* BaudResultTableViewModel::CurrentRowOrNull() const {
    vm::ViewModel* row = Get(GetCurrent());
    return row ? dynamic_cast<CANBaud*>(row->GetModel()) : nullptr;
}

// The reason is worked out from the present parameters and is not stored by Calculate, so it
// explains the empty table only while nothing has been edited since; GetOutput checks that first.
// With both rate and clock at 0, only the rate is named.
std::string BaudResultTableViewModel::EmptyReason() const {
    if (!GetAllItems().empty()) return std::string();
    const char* reason = QT_TRANSLATE_NOOP("QObject", "没有在允许误差内的设置，请放宽允许误差或换一个时钟。");
    if (params.desiredRate <= 0) reason = QT_TRANSLATE_NOOP("QObject", "波特率必须大于0，没有可列出的设置。");
    else if (params.clockMHz <= 0) reason = QT_TRANSLATE_NOOP("QObject", "时钟必须大于0，没有可列出的设置。");
    return vm::Translator::Tr(reason, "QObject");
}

// The three stored filter texts apply together, and the argument is ignored. Matching is by
// substring of the decimal text: a BRP filter of "1" passes 1, 10 and 21 but not 20. An empty
// filter passes every value, because an empty string is found at position 0.
bool BaudResultTableViewModel::FilterOne(vm::ViewModel* row, const std::string&) {
    if (!row) return false;
    CANBaud* baud = dynamic_cast<CANBaud*>(row->GetModel());
    if (!baud) return false;
    const struct {
        int value;
        const std::string& filter;
    } columns[] = {{baud->brp, brpFilter}, {baud->tseg1, tseg1Filter}, {baud->tseg2, tseg2Filter}};
    for (const auto& c : columns)
        if (base::StrUtils::FromInt(c.value).find(c.filter) == std::string::npos) return false;
    return true;
}

bool BaudResultTableViewModel::GetClock(base::Value& out) const {
    out.Str(plat::Format("%d", params.clockMHz).c_str());
    return true;
}

// Like the other parameter setters, this does not recalculate: the old rows stay until Calculate
// runs, and meanwhile the output text is the prompt.
bool BaudResultTableViewModel::SetClock(const base::Value& in) {
    Change(params.clockMHz, in.Int());
    return true;
}

bool BaudResultTableViewModel::GetClockOptions(base::Value& out) const {
    Factory().GetClockOptions(devIndex, out);
    return true;
}

bool BaudResultTableViewModel::GetSjw(base::Value& out) const {
    out.Str(plat::Format("%d", params.sjw).c_str());
    return true;
}

bool BaudResultTableViewModel::SetSjw(const base::Value& in) {
    Change(params.sjw, in.Int());
    return true;
}

bool BaudResultTableViewModel::GetSjwOptions(base::Value& out) const {
    Factory().GetSjwOptions(devIndex, isDataPhase, out);
    return true;
}

bool BaudResultTableViewModel::GetTripleSmp(base::Value& out) const {
    out.Bool(params.tripleSampling);
    return true;
}

bool BaudResultTableViewModel::SetTripleSmp(const base::Value& in) {
    Change(params.tripleSampling, in.Bool());
    return true;
}

bool BaudResultTableViewModel::GetBaudDesired(base::Value& out) const {
    // The option that names the rate, however it is written ("500" for 500000),
    // so that the rate box shows it as its choice and writes nothing back.
    base::Value options;
    Factory().GetRateOptions(devIndex, isDataPhase, options);
    for (const std::string& entry : SplitOptions(options)) {
        // Rates are compared in whole bit/s, after the same truncation that SetBaudDesired
        // applies, because "500" and "500.000" are different texts for one rate. The first
        // matching entry wins.
        if (!entry.empty() && KbpsToBps(plat::ParseDoublePrefix(entry)) == params.desiredRate) {
            out.Str(entry.c_str());
            return true;
        }
    }
    // No option names the rate. Three decimals of kbit/s resolve single bits per second, so 83333
    // is shown as "83.333".
    out.Str(plat::Format("%.3f", params.desiredRate / 1000.0).c_str());
    return true;
}

bool BaudResultTableViewModel::SetBaudDesired(const base::Value& in) {
    Change(params.desiredRate, KbpsToBps(in.Float()));
    return true;
}

bool BaudResultTableViewModel::GetBaudOptions(base::Value& out) const {
    Factory().GetRateOptions(devIndex, isDataPhase, out);
    return true;
}

bool BaudResultTableViewModel::GetAllowDiff(base::Value& out) const {
    out.Float(params.allowedErrorPercent);
    return true;
}

bool BaudResultTableViewModel::SetAllowDiff(const base::Value& in) {
    double v = in.Float();
    // The cut comes before the comparison: entering 25 while 10 is stored changes nothing and
    // leaves the table unmodified.
    if (v > 10) v = 10;
    // Change would compare the doubles exactly; the tolerance keeps a tiny rounding difference
    // from counting as an edit.
    if (std::fabs(v - params.allowedErrorPercent) > 0.000001) {
        params.allowedErrorPercent = v;
        paramModified = true;
    }
    return true;
}

bool BaudResultTableViewModel::GetTseg2Rule(base::Value& out) const {
    out.Bool(params.tseg2NotBelowSjw);
    return true;
}

bool BaudResultTableViewModel::SetTseg2Rule(const base::Value& in) {
    Change(params.tseg2NotBelowSjw, in.Bool());
    return true;
}

bool BaudResultTableViewModel::GetBrpFilter(base::Value& out) const {
    out.Str(brpFilter.c_str());
    return true;
}

// The text must be stored before Filter runs, because FilterOne reads the member and not the
// argument. The modified flag stays as it is, since a filter does not affect what Calculate finds.
// The TSEG1 and TSEG2 filters work the same way.
bool BaudResultTableViewModel::SetBrpFilter(const base::Value& in) {
    brpFilter = OptionText(in);
    Filter("3");
    return true;
}

bool BaudResultTableViewModel::GetTseg1Filter(base::Value& out) const {
    out.Str(tseg1Filter.c_str());
    return true;
}

bool BaudResultTableViewModel::SetTseg1Filter(const base::Value& in) {
    tseg1Filter = OptionText(in);
    Filter("2");
    return true;
}

bool BaudResultTableViewModel::GetTseg2Filter(base::Value& out) const {
    out.Str(tseg2Filter.c_str());
    return true;
}

bool BaudResultTableViewModel::SetTseg2Filter(const base::Value& in) {
    tseg2Filter = OptionText(in);
    Filter("1");
    return true;
}

bool BaudResultTableViewModel::GetIsFd(base::Value& out) const {
    out.Bool(isFd);
    return true;
}

bool BaudResultTableViewModel::GetSupportsTripleSmp(base::Value& out) const {
    out.Bool(supportsTripleSampling);
    return true;
}

bool BaudResultTableViewModel::GetShowSjwPlusOne(base::Value& out) const {
    out.Bool(showSjwPlusOne);
    return true;
}

// A device without CAN FD gets "CAN" whatever the phase of the table. The other titles are
// translated on each read, so they follow a language switch, and GetOutput puts the title in front
// of the reason for an empty table.
bool BaudResultTableViewModel::GetGroupTitle(base::Value& out) const {
    if (!Factory().IsFd(devIndex)) {
        out.Str("CAN");
        return true;
    }
    const char* source = isDataPhase ? QT_TRANSLATE_NOOP("QObject", "CANFD 数据域")
                                     : QT_TRANSLATE_NOOP("QObject", "CANFD 仲裁域");
    out.Str(vm::Translator::Tr(source, "QObject").c_str());
    return true;
}

bool BaudResultTableViewModel::GetParamModified(base::Value& out) const {
    out.Bool(paramModified);
    return true;
}
