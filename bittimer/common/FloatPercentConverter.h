#pragma once
// Cell text of a percentage in fixed-point notation with a full stop, whatever
// the environment's locale: "87.50 %". The cells are read-only.
#include "bindery/vm/ViewModel.h"

class FloatPercentConverter : public vm::IConverter {
public:
    explicit FloatPercentConverter(int precision) : precision(precision) {}

    bool Convert(const base::Value& in, base::Value& out) override;
    // Nothing to convert back; out stays as it is.
    bool ConvertBack(const base::Value& in, base::Value& out) override { return true; }

    int precision;  // digits after the point
};
