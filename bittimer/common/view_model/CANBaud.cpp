/*
 * Copies one calculator result into plain fields and publishes them as named properties for the
 * table's cells. The row class around it passes converter requests to its parent, the table, and
 * uses the base class's own handling while it has no parent.
 */
#include "bittimer/common/view_model/CANBaud.h"

#include "bittimer/calc/IBitTimerResultItem.h"

CANBaud::CANBaud() { InstallFields(); }

CANBaud::CANBaud(const IBitTimerResultItem& item) {
    brp = item.GetBrp();
    sjw = item.GetSjw();
    outputstring = item.GetRegisterText();
    tseg1 = item.GetTseg1();
    tseg2 = item.GetTseg2();
    btl_cycles = item.GetBitTimeCycles();
    clock = item.GetClock();
    triple_smp = item.GetTripleSampling();
    smp_point = item.GetSamplePoint();
    actual_value = static_cast<uint32_t>(item.GetActualRate());
    diff_percent = item.GetDiffPercent();
    InstallFields();
}

// The names are what cells bind to, so a rename must be matched in the column rule. clock is left
// out here; GetOutput reads the member directly.
void CANBaud::InstallFields() {
    InstallField("brp", &brp);
    InstallField("tseg1", &tseg1);
    InstallField("tseg2", &tseg2);
    InstallField("sjw", &sjw);
    InstallField("triple_smp", &triple_smp);
    InstallField("btl_cycles", &btl_cycles);
    InstallField("actual_value", &actual_value);
    InstallField("smp_point", &smp_point);
    InstallField("diff_percent", &diff_percent);
    InstallField("outputstring", &outputstring);
}

// Convert and ConvertBack choose between parent and base by the same test, so a converter reported
// here is sought in the same place when used.
bool ViewModelItemEx::HasConverter(const std::string& name) const {
    if (vm::ViewModel* parent = GetParent()) return parent->HasConverter(name);
    return vm::ViewModelItem::HasConverter(name);
}

bool ViewModelItemEx::Convert(const std::string& converterName, const base::Value& in, base::Value& out) {
    if (vm::ViewModel* parent = GetParent()) return parent->Convert(converterName, in, out);
    return vm::ViewModelItem::Convert(converterName, in, out);
}

bool ViewModelItemEx::ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out) {
    if (vm::ViewModel* parent = GetParent()) return parent->ConvertBack(converterName, in, out);
    return vm::ViewModelItem::ConvertBack(converterName, in, out);
}
