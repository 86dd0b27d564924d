/*
 * Joins both parts as Qt expects them, "9999" and '_' giving "9999;_".
 */
#include "app/kit/MaskEdit.h"

void CMaskEdit::SetMask(const QString& mask, QChar blank) {
    setInputMask(mask + QLatin1Char(';') + blank);
}
