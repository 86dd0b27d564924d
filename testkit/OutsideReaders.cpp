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

namespace {

// The paths, one a line, in a file of the folder; its name.
std::string ListFile(const TempDir& dir, const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& p : paths) text += p + "\n";
    const std::string list = dir.file("paths.txt");
    WriteFile(list, text);
    return list;
}

// "index\tsection\tkey\tvalue" lines; "index\t!complaint" for a file the reader refuses.
const char* const kIniFilesDump = R"(
import configparser, sys
out = []
for i, path in enumerate(open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]):
    c = configparser.RawConfigParser(strict=True, delimiters=('=',), comment_prefixes=(), inline_comment_prefixes=(),
                                     empty_lines_in_values=False, interpolation=None)
    c.optionxform = str
    try:
        with open(path, 'rb') as f:
            c.read_string(f.read().decode('cp936'))
    except Exception as e:
        out.append('%d\t!%s: %s' % (i, type(e).__name__, str(e).replace('\n', ' ')))
        continue
    for s in c.sections():
        for k, v in c.items(s):
            out.append('%d\t%s\t%s\t%s' % (i, s, k, v))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

}  // namespace

std::vector<IniAsRead> ReadIniFilesWithConfigParser(const std::vector<std::string>& paths) {
    std::vector<IniAsRead> read(paths.size());
    for (IniAsRead& r : read) r.ok = true;
    if (paths.empty()) return read;
    // The names go in a file: thousands of them are more than one argument may hold.
    TempDir dir;
    const std::string list = ListFile(dir, paths);
    const CommandResult run = RunPython(kIniFilesDump, {list});
    if (run.exitCode != 0) {
        for (IniAsRead& r : read) r.ok = false, r.error = "exit code " + std::to_string(run.exitCode);
        return read;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\t');
        if (a == std::string::npos) continue;
        const size_t i = std::stoul(line.substr(0, a));
        if (i >= read.size()) continue;
        IniAsRead& r = read[i];
        if (line.compare(a + 1, 1, "!") == 0) {
            r.ok = false;
            r.error = line.substr(a + 2);
            continue;
        }
        const auto b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        if (b == std::string::npos || c == std::string::npos) continue;
        IniAsRead::Entry e{line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1), line.substr(c + 1)};
        r.values[e.section + "/" + e.key] = e.value;
        r.entries.push_back(std::move(e));
    }
    return read;
}

std::vector<std::map<std::string, std::string>> JsonValuesWithJq(const std::vector<std::string>& paths) {
    std::vector<std::map<std::string, std::string>> values(paths.size());
    if (paths.empty()) return values;
    // One line a value, path TAB value; a line "\u0001" ends each file.
    const std::string filter =
        R"((path(.. | select(type != "object")) as $p
            | ($p | map(tostring) | join("/")) + "\t"
              + (getpath($p) | if type == "string" then gsub("\n"; "\\n") else tojson end)),
           "\u0001")";
    TempDir dir;
    const CommandResult run =
        RunCommand("xargs -d '\\n' jq -r " + ShellQuote(filter) + " < " + ShellQuote(ListFile(dir, paths)));
    std::istringstream lines(run.out);
    size_t file = 0;
    for (std::string line; std::getline(lines, line) && file < values.size();) {
        if (line == "\x01") {
            ++file;
            continue;
        }
        const auto tab = line.find('\t');
        if (tab != std::string::npos) values[file][line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
}

namespace {

// "index\tpath\thex of the bytes" lines of the texts of many files, read
// byte for byte: the bytes taken as Latin-1, so that no code page changes them.
const char* const kTextBytesDump = R"(
import configparser, json, sys
kind = sys.argv[2]
out = []
def texts(node, path):
    if isinstance(node, dict):
        for k, v in node.items():
            yield from texts(v, path + [k])
    elif isinstance(node, list):
        for i, v in enumerate(node):
            yield from texts(v, path + [str(i)])
    elif isinstance(node, str):
        yield '/'.join(path), node
for i, path in enumerate(open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]):
    with open(path, 'rb') as f:
        data = f.read()
    try:
        if kind == 'ini':
            c = configparser.RawConfigParser(strict=True, delimiters=('=',), comment_prefixes=(),
                                             inline_comment_prefixes=(), empty_lines_in_values=False,
                                             interpolation=None)
            c.optionxform = str
            c.read_string(data.decode('latin-1'))
            found = (('%s/%s' % (s, k), v) for s in c.sections() for k, v in c.items(s))
        else:
            if data.startswith(b'\xef\xbb\xbf'):
                data = data[3:]
            found = texts(json.loads(data.decode('latin-1')), [])
        for name, value in found:
            out.append('%d\t%s\t%s' % (i, name.encode('latin-1').hex(), value.encode('latin-1').hex()))
    except Exception:
        pass
sys.stdout.write('\n'.join(out) + '\n')
)";

std::vector<std::map<std::string, std::string>> TextBytes(const std::vector<std::string>& paths, const char* kind) {
    std::vector<std::map<std::string, std::string>> values(paths.size());
    if (paths.empty()) return values;
    TempDir dir;
    const CommandResult run = RunPython(kTextBytesDump, {ListFile(dir, paths), kind});
    const auto unhex = [](const std::string& hex) {
        std::string bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const size_t i = std::stoul(line.substr(0, a));
        if (i < values.size()) values[i][unhex(line.substr(a + 1, b - a - 1))] = unhex(line.substr(b + 1));
    }
    return values;
}

}  // namespace

std::vector<std::map<std::string, std::string>> IniValueBytesWithConfigParser(const std::vector<std::string>& paths) {
    return TextBytes(paths, "ini");
}

std::vector<std::map<std::string, std::string>> JsonTextBytesWithPython(const std::vector<std::string>& paths) {
    return TextBytes(paths, "json");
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
