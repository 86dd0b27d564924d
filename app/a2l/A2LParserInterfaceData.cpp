// The CCP and XCP readers of a module's IF_DATA blocks. They take nothing from the block
// until the interface records carry content (see A2lInterfaceData.h).
#include "app/a2l/A2LParser.h"

bool A2LParser::GenerateAsap1bCcp(const A2lBlock&, A2lAsap1bCCP&) { return false; }

bool A2LParser::GenerateAsap1bXcp(const A2lBlock&, A2lAsap1bXCP&) { return false; }
