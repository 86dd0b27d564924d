#pragma once
// Text helpers of the view models: a value's text, and the entries of a
// "\n"-separated option list.
#include <string>
#include <vector>

#include "bindery/base/Value.h"

// The value's text form; empty for a value without one.
std::string OptionText(const base::Value& value);
// The entries of the option text, in order; none for an empty text.
std::vector<std::string> SplitOptions(const base::Value& options);
