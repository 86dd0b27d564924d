/*
 * Runs the byte mask dialog over a code and a mask, held either as 64-bit words or as the texts of
 * two edits. The text variant parses into words, calls the word variant and writes back only after
 * OK.
 */
#include "app/pages/record/DataByteEditor.h"

#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/DialogByteAccMask.h"
#include "app/pages/logic/ConditionRules.h"

#include <QLineEdit>

#include <algorithm>

bool EditDataBytes(QWidget* parent, int n, std::uint64_t& code, std::uint64_t& mask) {
    n = std::clamp(n, 0, 8);
    // The first byte is the highest: with n = 3 the rows shift by 16, 8 and 0.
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

void EditDataByteTexts(QWidget* parent, int n, QLineEdit* codeEdit, QLineEdit* maskEdit) {
    // The dialog's length choice can be -1, which becomes 0 rows here.
    n = std::clamp(n, 0, 8);
    std::uint64_t code = 0, mask = 0;
    TextToDataWord(codeEdit->text().toStdWString(), n, &code);
    TextToDataWord(maskEdit->text().toStdWString(), n, &mask);
    if (!EditDataBytes(parent, n, code, mask)) return;
    codeEdit->setText(QString::fromStdWString(DataWordToText(code, n)));
    maskEdit->setText(QString::fromStdWString(DataWordToText(mask, n)));
}
