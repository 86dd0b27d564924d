#include "testkit/OutsideReaders.h"

#include <sstream>

namespace testkit {

CommandResult RunPython(const std::string& script, const std::vector<std::string>& args,
                        const std::string& shellTail) {
    std::string command = SystemPython() + " -c " + ShellQuote(script);
    for (const std::string& a : args) command += " " + ShellQuote(a);
    return RunCommand(command + shellTail);
}

namespace {

// One "section\tkey\tvalue" line per key; the complaint on standard output when the read fails.
const char* const kIniDump = R"(
import configparser, sys
c = configparser.RawConfigParser(strict=True, delimiters=('=',), comment_prefixes=(), inline_comment_prefixes=(),
                                 empty_lines_in_values=False, interpolation=None)
c.optionxform = str
try:
    c.read_string(sys.stdin.buffer.read().decode('utf-8'))
except Exception as e:
    sys.stdout.buffer.write(('%s: %s' % (type(e).__name__, e)).encode('utf-8'))
    sys.exit(1)
out = ''
for s in c.sections():
    for k, v in c.items(s):
        out += '%s\t%s\t%s\n' % (s, k, v)
sys.stdout.buffer.write(out.encode('utf-8'))
)";

}  // namespace

IniAsRead ReadIniWithConfigParser(const std::string& path) {
    IniAsRead r;
    const CommandResult run = RunCommand("iconv -f CP936 -t UTF-8 " + ShellQuote(path) + " | " + SystemPython() +
                                         " -c " + ShellQuote(kIniDump));
    r.ok = run.exitCode == 0;
    if (!r.ok) {
        r.error = run.out.empty() ? "exit code " + std::to_string(run.exitCode) : run.out;
        return r;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        IniAsRead::Entry e{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
        r.values[e.section + "/" + e.key] = e.value;
        r.entries.push_back(std::move(e));
    }
    return r;
}

std::string IniAsRead::operator[](const std::string& path) const {
    const auto it = values.find(path);
    return it == values.end() ? "<missing " + path + ">" : it->second;
}

CommandResult RunJq(const std::string& filter, const std::string& path, JqOutput output) {
    return RunCommand(std::string(output == JqOutput::Raw ? "jq -r " : "jq -c ") + ShellQuote(filter) + " " +
                      ShellQuote(path));
}

}  // namespace testkit
