#pragma once
// The root view model of the calculator window: the chosen device kind, the
// two result tables (nominal phase and CAN FD data phase), the calculation,
// the one-line result text that can be copied, and the language switch.
#include <string>

#include "bindery/vm/ViewModel.h"

class BaudResultTableViewModel;
class CANBaud;

class BitTimerViewModel : public vm::ViewModel {
public:
    // The device kind comes from the command line (CommandLine::GetTypeIdArg).
    static BitTimerViewModel* Create();

    // Computes the first results once the window is bound.
    bool InitWindow() override;

    void OnDeviceChanged(int row);
    void UpdateColumns(int row);
    bool GetOutput(base::Value& out) const;

    // The rate text of a row: "500Kbps(87%)".
    static std::string RateText(const CANBaud& row);

    BaudResultTableViewModel* NominalTable() const { return table; }
    BaudResultTableViewModel* DataTable() const { return tableFdData; }
    int DeviceRow() const { return devIndex; }

private:
    BitTimerViewModel();

    bool GetDevTypes(base::Value& out) const;
    bool GetDevTypeIndex(base::Value& out) const;
    bool SetDevTypeIndex(const base::Value& in);
    bool GetPrompt(base::Value& out) const;
    bool SetLanguage(const std::string& args);
    bool CanSetLanguage(const std::string& args);
    bool Calc(const std::string& args);
    bool Copy(const std::string& args);
    bool CanCopy(const std::string& args);

    int devIndex = 0;
    bool isFd = false;
    mutable bool canCopy = false;  // set by the result text's getter
    BaudResultTableViewModel* table = nullptr;        // sub view model "table_bit_timer"
    BaudResultTableViewModel* tableFdData = nullptr;  // sub view model "table_bit_timer_fd_data"
};
