#pragma once
// The one state of the conversion page that decides what the user may press:
// idle, scanning the source folder, converting, or stopping a conversion.
// Start and the two setting panels are enabled only while idle; nothing else
// (a tab switch, a panel's own refresh, a Stop) enables them, so a second
// conversion can never reach the manager while the first still runs.
#include <string>

enum class ConvertPhase { Idle, Scanning, Converting, Stopping };

struct ConvertEnabling {
    bool start = false;   // the Start button
    bool stop = false;    // the Stop button
    bool panels = false;  // the controls of both setting panels
};

class CConvertPageState {
public:
    ConvertPhase Phase() const { return phase_; }
    bool IsIdle() const { return phase_ == ConvertPhase::Idle; }

    // Without a conversion manager nothing can start.
    void SetBound(bool bound) { bound_ = bound; }
    bool IsBound() const { return bound_; }

    // Each transition answers whether it applied; one that does not fit the
    // current phase changes nothing.
    bool ScanStarted();
    bool ScanEnded();
    bool RunStarted();
    // Stop pressed (or the program closes) while a conversion runs.
    bool StopRequested();
    // The conversion's end, whatever the phase it was in.
    bool RunEnded();

    ConvertEnabling Enabling() const;

private:
    ConvertPhase phase_ = ConvertPhase::Idle;
    bool bound_ = false;
};

// A row of the message log: ">hh:mm:ss.mmm  text" in local time.
std::wstring LogRowText(int hour, int minute, int second, int millisecond, const std::wstring& text);
// The time column of a source file: "[first , last]".
std::wstring FileTimeRangeText(const std::wstring& first, const std::wstring& last);
