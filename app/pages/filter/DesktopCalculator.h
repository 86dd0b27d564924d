#pragma once
// The desktop's calculator, started without a shell and never looked up
// through the search path: the [Main] Calculator setting when it is an
// absolute path, else the first existing of the usual desktop calculators.
#include <string>
#include <vector>

// The usual desktop calculators, in the order they are tried.
const std::vector<std::wstring>& DesktopCalculatorCandidates();
// The setting when it is an absolute path of an executable file, else the first
// executable candidate; empty when there is none.
std::wstring FindDesktopCalculator(const std::wstring& setting, const std::vector<std::wstring>& candidates);
// Starts the calculator found from the program settings, detached, through the
// program starter; false when none was found or it did not start.
bool StartDesktopCalculator();
