#pragma once
// The desktop's calculator, started without a shell from an absolute path.
#include <string>
#include <vector>

// The setting (an absolute path) when it names an executable file, else the first
// existing of the usual desktop calculators; empty when there is none.
std::string FindDesktopCalculator(const std::string& setting, const std::vector<std::string>& candidates);
// The usual desktop calculators, in the order they are tried.
const std::vector<std::string>& DesktopCalculatorCandidates();
// Starts the calculator found as above, detached; false when none was found or it did not start.
bool StartDesktopCalculator();
