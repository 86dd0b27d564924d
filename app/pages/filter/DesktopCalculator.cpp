/*
 * Picks a calculator program and starts it detached, with no arguments. A usable setting wins;
 * otherwise the fixed candidates are tried in order.
 */
#include "app/pages/filter/DesktopCalculator.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/kit/UiSeams.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsAbsoluteExecutable(const std::wstring& path) {
    const QString p = QString::fromStdWString(path);
    // A bare name such as "kcalc" is refused here, since QFileInfo would resolve it against the
    // working directory.
    if (p.isEmpty() || !QDir::isAbsolutePath(p)) return false;
    const QFileInfo info(p);
    // Directories often carry the execute permission too, so isFile is needed as well.
    return info.isFile() && info.isExecutable();
}

}  // namespace

const std::vector<std::wstring>& DesktopCalculatorCandidates() {
    static const std::vector<std::wstring> candidates = {L"/usr/bin/gnome-calculator", L"/usr/bin/kcalc",
                                                         L"/usr/bin/galculator", L"/usr/bin/xcalc"};
    return candidates;
}

std::wstring FindDesktopCalculator(const std::wstring& setting, const std::vector<std::wstring>& candidates) {
    if (IsAbsoluteExecutable(setting)) return setting;
    for (const std::wstring& c : candidates)
        if (IsAbsoluteExecutable(c)) return c;
    return {};
}

bool StartDesktopCalculator() {
    const CGenGlobal* global = CGenGlobal::Instance();
    // Without a global instance the setting counts as empty, which fails the path check and leaves
    // the choice to the candidates.
    const std::wstring program =
        FindDesktopCalculator(global ? global->Calculator : std::wstring(), DesktopCalculatorCandidates());
    return !program.empty() && GetProgramStarter().StartDetached(program, {}, {});
}
