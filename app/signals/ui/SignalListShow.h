#pragma once
// The record-signal list of a signal recording dialog. It carries the owner's
// add-to-selection operation: add (database key, signal), false when the signal
// was refused or already selected.
#include "app/kit/ReportList.h"

#include <functional>
#include <memory>
#include <string>

class IVxSignal;

class CSignalListShow : public CReportList {
public:
    using CReportList::CReportList;
    std::function<bool(const std::string& key, const std::shared_ptr<IVxSignal>& signal)> m_callback;
};
