#pragma once
// A text the device job pages remember for the program's run and the settings
// keep in [Main] (the transfer folder, the firmware path): the member of the
// settings object when there is one, else one text of the process.
#include <string>

class CGenGlobal;

std::wstring& RememberedSetting(std::wstring CGenGlobal::*member);
