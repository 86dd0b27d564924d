#pragma once
// The device password prompt for the length of a test: answers with the
// scripted password, or cancels, and counts the questions.
#include "app/device/DeviceUtility.h"

#include <optional>
#include <string>

namespace testkit {

class ScriptedPasswordPrompt : public IDevicePasswordPrompt {
public:
    ScriptedPasswordPrompt() : m_previous(SetDevicePasswordPrompt(this)) {}
    ~ScriptedPasswordPrompt() override { SetDevicePasswordPrompt(m_previous); }
    ScriptedPasswordPrompt(const ScriptedPasswordPrompt&) = delete;
    ScriptedPasswordPrompt& operator=(const ScriptedPasswordPrompt&) = delete;

    std::optional<std::wstring> answer;  // nullopt: the user cancels
    int asked = 0;
    bool AskPassword(std::wstring& password) override {
        ++asked;
        if (answer) password = *answer;
        return answer.has_value();
    }

private:
    IDevicePasswordPrompt* m_previous;
};

}  // namespace testkit
