#pragma once
// The device wait window as the user meets it: once it shows, and the test
// says the moment has come (the device holds the request), Cancel is pressed.
// What the window said of the command beforehand is kept.
#include <QTimer>

#include <functional>
#include <string>

namespace testkit {

class CWaitWindowCanceller {
public:
    // shot: the picture's name when LS_SHOTS_DIR asks for pictures (empty: none).
    explicit CWaitWindowCanceller(std::function<bool()> ready, std::string shot = {});
    // The window's line about the command (empty when it had none, or never showed).
    const std::wstring& Note() const { return m_note; }
    bool Pressed() const { return m_pressed; }

private:
    QTimer m_timer;
    std::wstring m_note;
    bool m_pressed = false;
};

}  // namespace testkit
