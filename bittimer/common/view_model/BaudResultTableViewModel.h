#pragma once
// The result table of one phase: the settings a calculator found as rows, and
// the phase's parameters, device flags, column filters and cell converters as
// properties for the controls of its group.
#include <string>

#include "bindery/vm/ViewModelArrayExt.h"
#include "bittimer/calc/IBitTimer.h"

class CANBaud;

class BaudResultTableViewModel : public vm::ViewModelArrayExt {
public:
    // dataPhase: the CAN FD data phase, else the nominal (or classic) phase.
    static BaudResultTableViewModel* Create(bool dataPhase);

    // Adopts a device row: its flags, its clock, SJW within its limits.
    void SetDevice(int row);
    // Replaces the rows with the calculator's results and clears the modified
    // flag; the first row becomes current. The argument is not used.
    bool Calculate(const std::string& args);
    // Model of the current row; null (and logged) when there is none.
    CANBaud* GetCurrentItemModel() const;
    // The same without the log line: a table without rows is an answer, not a fault.
    CANBaud* CurrentRowOrNull() const;
    // Why the last calculation listed no row, in the current language: the
    // desired rate or the clock is 0, or no setting is within the allowed
    // error. Empty when it listed rows.
    std::string EmptyReason() const;

    // Rows pass when their BRP, TSEG1 and TSEG2 texts contain the filter texts.
    bool FilterOne(vm::ViewModel* row, const std::string& filter) override;

    const BitTimingParams& Params() const { return params; }
    bool IsDataPhase() const { return isDataPhase; }

private:
    explicit BaudResultTableViewModel(bool dataPhase);

    // Stores a parameter; a new value marks the table modified.
    template <typename T>
    void Change(T& field, T value) {
        if (field == value) return;
        field = value;
        paramModified = true;
    }

    bool GetClock(base::Value& out) const;
    bool SetClock(const base::Value& in);
    bool GetClockOptions(base::Value& out) const;
    bool GetSjw(base::Value& out) const;
    bool SetSjw(const base::Value& in);
    bool GetSjwOptions(base::Value& out) const;
    bool GetTripleSmp(base::Value& out) const;
    bool SetTripleSmp(const base::Value& in);
    bool GetBaudDesired(base::Value& out) const;
    bool SetBaudDesired(const base::Value& in);
    bool GetBaudOptions(base::Value& out) const;
    bool GetAllowDiff(base::Value& out) const;
    bool SetAllowDiff(const base::Value& in);
    bool GetTseg2Rule(base::Value& out) const;
    bool SetTseg2Rule(const base::Value& in);
    bool GetBrpFilter(base::Value& out) const;
    bool SetBrpFilter(const base::Value& in);
    bool GetTseg1Filter(base::Value& out) const;
    bool SetTseg1Filter(const base::Value& in);
    bool GetTseg2Filter(base::Value& out) const;
    bool SetTseg2Filter(const base::Value& in);
    bool GetIsFd(base::Value& out) const;
    bool GetSupportsTripleSmp(base::Value& out) const;
    bool GetShowSjwPlusOne(base::Value& out) const;
    bool GetGroupTitle(base::Value& out) const;
    bool GetParamModified(base::Value& out) const;

    BitTimingParams params;
    bool isDataPhase;
    int devIndex = 0;
    bool supportsTripleSampling = false;
    bool isFd = false;
    bool showSjwPlusOne = true;
    bool paramModified = false;
    std::string brpFilter;
    std::string tseg1Filter;
    std::string tseg2Filter;
};
