/*
 * Holds one process-wide copy of the program arguments; until Set has stored an argument 1,
 * GetTypeIdArg yields 0.
 */
#include "bittimer/common/CommandLine.h"

#include "bindery/base/StrUtils.h"

CommandLine& CommandLine::Instance() {
    static CommandLine instance;
    return instance;
}

void CommandLine::Set(int argc, char** argv) {
    args.clear();
    for (int i = 0; i < argc && argv; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

int CommandLine::GetTypeIdArg() const { return args.size() < 2 ? 0 : base::StrUtils::ToInt(args[1]); }
