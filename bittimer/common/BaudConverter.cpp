/*
 * Formats the cell's integer value as decimal text followed by its unit.
 */
#include "bittimer/common/BaudConverter.h"

#include "platform/NumText.h"

bool BaudConverter::Convert(const base::Value& in, base::Value& out) {
    out.Str(plat::Format("%d bps", in.Int()).c_str());
    return true;
}
