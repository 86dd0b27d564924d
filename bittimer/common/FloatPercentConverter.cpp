/*
 * Rounds the value to the digits given at construction; precision 2 turns 0.046 into "0.05 %".
 */
#include "bittimer/common/FloatPercentConverter.h"

#include "platform/NumText.h"

bool FloatPercentConverter::Convert(const base::Value& in, base::Value& out) {
    out.Str(plat::Format("%.*f %%", precision, in.Float()).c_str());
    return true;
}
