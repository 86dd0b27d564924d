#pragma once
// The classic bit-timing calculators the channel pages open: every register
// setting within 0.5 % of the desired rate for a controller clock, the best
// rows highlighted. CDialogBitTimer serves the USB loggers (24 MHz),
// CDialogBitTimerTervixNet the network loggers (8 MHz), both with a
// CanBitTiming; CDialogBitTimerLpc the mini devices (48 MHz) with their
// 32-bit register word.
#include "app/kit/BaseDlg.h"
#include "app/pages/logic/BitTimingSearch.h"

#include <cstdint>

class QModelIndex;
class QTreeView;
class CBitTimerRows;

class CDialogBitTimer : public CBaseDlg {
    Q_OBJECT
public:
    // 24 MHz, 500000 bit/s, SJW 1, result zero.
    explicit CDialogBitTimer(QWidget* parent = nullptr);
    // Starts from the channel's timing: its rate, its SJW.
    CDialogBitTimer(const CanBitTiming& start, QWidget* parent = nullptr);
    ~CDialogBitTimer() override;

    // The timing chosen (the start value until a row is taken).
    const CanBitTiming& Result() const { return m_calc.TimingResult(); }
    // The clock a default dialog starts with, in Hz.
    std::int64_t ClockHz() const { return DefaultClockHz(m_calc.Kind()); }

    // What the list shows (tests and the model read it).
    const CBitTimerCalc& Calc() const { return m_calc; }
    // Reads the fields and runs the search; row 0 is then selected.
    void Calculate();
    // The selected row, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);

protected:
    CDialogBitTimer(int templateId, CBitTimerCalc calc, QWidget* parent);
    void BuildDialog() override;
    BOOL OnDialogInit() override;

    // OK: the selected row becomes the result and the dialog ends (nothing without a row).
    virtual void OnOk();
    // A row activated (double click, Enter).
    virtual void OnRowActivated(int row);
    // A row clicked.
    virtual void OnRowClicked(int row) {}

    CBitTimerCalc m_calc;

private:
    void ReadFields();
    QTreeView* m_view = nullptr;
    CBitTimerRows* m_rows = nullptr;
};

class CDialogBitTimerTervixNet : public CDialogBitTimer {
    Q_OBJECT
public:
    // 8 MHz, starting from the channel's timing.
    explicit CDialogBitTimerTervixNet(const CanBitTiming& start, QWidget* parent = nullptr);
};

class CDialogBitTimerLpc : public CDialogBitTimer {
    Q_OBJECT
public:
    // 48 MHz, starting from the register word (its SJW and triple-sampling bits too).
    explicit CDialogBitTimerLpc(std::uint32_t startWord, QWidget* parent = nullptr);
    std::uint32_t ResultWord() const { return m_calc.WordResult(); }

protected:
    void OnOk() override;
    void OnRowActivated(int row) override;
    void OnRowClicked(int row) override;
};
