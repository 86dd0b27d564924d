#pragma once
// The program's arguments, kept for the view models: argument 1 names the
// device type to preselect ("909" from logstudio).
#include <string>
#include <vector>

class CommandLine {
public:
    static CommandLine& Instance();

    // Replaces the stored arguments (argument 0, the program, included).
    void Set(int argc, char** argv);
    // Argument 1 as a number ("0x" reads hexadecimal); 0 when absent or no number.
    int GetTypeIdArg() const;

    std::vector<std::string> args;

private:
    CommandLine() = default;
};
