#include "app/pages/device/RememberedSetting.h"

#include "app/shell/settings/GenGlobal.h"

#include <deque>
#include <utility>

std::wstring& RememberedSetting(std::wstring CGenGlobal::*member) {
    if (CGenGlobal* settings = CGenGlobal::Instance()) return settings->*member;
    // Without a settings object (tools, tests) each member still lasts the run.
    static std::deque<std::pair<std::wstring CGenGlobal::*, std::wstring>> run;
    for (auto& [m, value] : run)
        if (m == member) return value;
    return run.emplace_back(member, std::wstring()).second;
}
