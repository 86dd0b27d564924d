#pragma once
// One row of a result table: the model of one bit-timing setting, and the row
// view model that takes its cell converters from the table.
#include <cstdint>
#include <string>

#include "bindery/vm/Model.h"
#include "bindery/vm/ViewModelArray.h"

class IBitTimerResultItem;

class CANBaud : public vm::Model {
public:
    CANBaud();
    // A row with the item's values.
    explicit CANBaud(const IBitTimerResultItem& item);

    int32_t brp = 0;
    int32_t tseg1 = 0;
    int32_t tseg2 = 0;
    int32_t sjw = 0;
    int32_t triple_smp = 0;
    int32_t btl_cycles = 0;
    int32_t clock = 0;  // MHz; not a property
    uint32_t actual_value = 0;  // bit/s
    double smp_point = 0.0;     // percent
    double diff_percent = 0.0;  // percent
    std::string outputstring;   // register text

private:
    void InstallFields();
};

// The table owns the converters that the column rule names.
class ViewModelItemEx : public vm::ViewModelItem {
public:
    // Takes over the caller's reference of model.
    explicit ViewModelItemEx(CANBaud* model) : vm::ViewModelItem(model, false) {}

    bool HasConverter(const std::string& name) const override;
    bool Convert(const std::string& converterName, const base::Value& in, base::Value& out) override;
    bool ConvertBack(const std::string& converterName, const base::Value& in, base::Value& out) override;
};
