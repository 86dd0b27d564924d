/*
 * Keeps the page's phase and permits only moves that fit it: idle to scanning and back, or idle to
 * converting, optionally stopping, and back. A refused move returns false and leaves the phase
 * alone; the enabled controls are derived from the phase on request.
 */
#include "app/convert/ConvertPageState.h"

#include "platform/NumText.h"

bool CConvertPageState::ScanStarted() {
    // A scan started during a scan is accepted too, and a single ScanEnded then returns to idle.
    if (phase_ != ConvertPhase::Idle && phase_ != ConvertPhase::Scanning) return false;
    phase_ = ConvertPhase::Scanning;
    return true;
}

bool CConvertPageState::ScanEnded() {
    if (phase_ != ConvertPhase::Scanning) return false;
    phase_ = ConvertPhase::Idle;
    return true;
}

bool CConvertPageState::RunStarted() {
    if (phase_ != ConvertPhase::Idle || !bound_) return false;
    phase_ = ConvertPhase::Converting;
    return true;
}

bool CConvertPageState::StopRequested() {
    if (phase_ != ConvertPhase::Converting) return false;
    phase_ = ConvertPhase::Stopping;
    return true;
}

bool CConvertPageState::RunEnded() {
    if (phase_ != ConvertPhase::Converting && phase_ != ConvertPhase::Stopping) return false;
    phase_ = ConvertPhase::Idle;
    return true;
}

ConvertEnabling CConvertPageState::Enabling() const {
    ConvertEnabling e;
    e.start = phase_ == ConvertPhase::Idle && bound_;
    // Turns false once stopping begins, so Stop is offered once per run.
    e.stop = phase_ == ConvertPhase::Converting;
    e.panels = phase_ == ConvertPhase::Idle;
    return e;
}

std::wstring LogRowText(int hour, int minute, int second, int millisecond, const std::wstring& text) {
    return plat::WFormat(L">%02d:%02d:%02d.%03d  ", hour, minute, second, millisecond) + text;
}

std::wstring FileTimeRangeText(const std::wstring& first, const std::wstring& last) {
    return L"[" + first + L" , " + last + L"]";
}
