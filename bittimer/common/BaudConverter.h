#pragma once
// Cell text of a bit rate: "500000 bps". The cells are read-only.
#include "bindery/vm/ViewModel.h"

class BaudConverter : public vm::IConverter {
public:
    bool Convert(const base::Value& in, base::Value& out) override;
    // Nothing to convert back; out stays as it is.
    bool ConvertBack(const base::Value& in, base::Value& out) override { return true; }
};
