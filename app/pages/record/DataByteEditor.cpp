#include "app/pages/record/DataByteEditor.h"

#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/DialogByteAccMask.h"

#include <algorithm>

bool EditDataBytes(QWidget* parent, int n, std::uint64_t& code, std::uint64_t& mask) {
    n = std::clamp(n, 0, 8);
    const auto shift = [n](int i) { return 8 * (n - 1 - i); };
    CDialogByteAccMask dlg(parent);
    dlg.Report().ResetRows(n);
    for (int i = 0; i < n; ++i)
        dlg.SetByteCodeMask(i, static_cast<std::uint8_t>(code >> shift(i)), static_cast<std::uint8_t>(mask >> shift(i)));
    if (dlg.DoModal() != IDOK) return false;
    std::uint64_t newCode = 0, newMask = 0;
    for (int i = 0; i < n; ++i) {
        std::uint8_t c = 0, m = 0;
        dlg.GetByteCodeMask(i, &c, &m);
        newCode |= static_cast<std::uint64_t>(c) << shift(i);
        newMask |= static_cast<std::uint64_t>(m) << shift(i);
    }
    code = newCode;
    mask = newMask;
    return true;
}
