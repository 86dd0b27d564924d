/*
 * Runs python and jq as shell commands over files on disk and turns the text they print into maps,
 * rows and error strings. The readers of many files size their result to the input first, write
 * the paths to a list file in a temporary folder, and start the outside program over that list.
 * Python's output lines begin with the file's index, which puts each line back at its place in the
 * result; jq's output has a mark after each document, and the marks are counted instead. Each
 * embedded script and the loop that parses its output share one line format, so a change to one
 * needs the same change in the other.
 */
#include "testkit/OutsideReaders.h"

#include <sstream>

namespace testkit {

CommandResult RunPython(const std::string& script, const std::vector<std::string>& args,
                        const std::string& shellTail) {
    // The script's text travels as the argument of -c, so standard input stays free for a
    // redirection in shellTail, and the first of args is sys.argv[1] in the script.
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

// Feeds the file as UTF-8 text to kIniDump through a pipe and splits the lines it prints. ok and
// error come from the exit code and output, and entries and values stay empty when the read fails.
IniAsRead ReadIniWithConfigParser(const std::string& path) {
    IniAsRead r;
    // A byte-order mark is the mark, and says the text is UTF-8; other files are in the legacy page.
    const bool marked = ReadFile(path).rfind("\xEF\xBB\xBF", 0) == 0;
    // Both commands hand on UTF-8 without a mark, which is what the script decodes. tail counts
    // bytes from 1, so +4 drops the three bytes of the mark; left in, the mark would stand before
    // the first '[' and configparser would not see a section header.
    const std::string text = marked ? "tail -c +4 " + ShellQuote(path) : "iconv -f CP936 -t UTF-8 " + ShellQuote(path);
    const CommandResult run = RunCommand(text + " | " + SystemPython() + " -c " + ShellQuote(kIniDump));
    // The script exits with 1 after printing configparser's complaint, so the same output holds
    // either the entries or the complaint, and the exit code tells which.
    r.ok = run.exitCode == 0;
    if (!r.ok) {
        // Empty output with a failing code means the script gave no complaint of its own, for
        // example because python did not start, so the code is reported instead.
        r.error = run.out.empty() ? "exit code " + std::to_string(run.exitCode) : run.out;
        return r;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Without a first tab, a is npos and a + 1 wraps to 0; the second search then finds
        // nothing either, and the test below drops the line before substr uses the positions.
        const auto a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        // For "CAN\tEnable\t1", a is 3 and b is 10: the section is the first 3 characters, the key
        // the 10 - 3 - 1 = 6 after the tab, and the value starts at 11. Further tabs stay in the
        // value, since just the first two part the fields.
        IniAsRead::Entry e{line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)};
        // The map copies its strings from e, so this must come before e is moved into entries.
        r.values[e.section + "/" + e.key] = e.value;
        r.entries.push_back(std::move(e));
    }
    return r;
}

namespace {

// The paths, one a line, in a file of the folder; its name.
std::string ListFile(const TempDir& dir, const std::vector<std::string>& paths) {
    std::string text;
    // Each path ends in a newline, the last one too. The Python scripts split at newlines and drop
    // the empty piece after the last, so a path must not itself contain a newline.
    for (const std::string& p : paths) text += p + "\n";
    // The folder belongs to the caller, and the callers here hold it until their run has returned,
    // because the outside program opens this list by name.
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
            data = f.read()
        # A byte-order mark is the mark, and says the text is UTF-8, as Python's 'utf-8-sig' reads it.
        c.read_string(data[3:].decode('utf-8') if data.startswith(b'\xef\xbb\xbf') else data.decode('cp936'))
    except Exception as e:
        out.append('%d\t!%s: %s' % (i, type(e).__name__, str(e).replace('\n', ' ')))
        continue
    for s in c.sections():
        for k, v in c.items(s):
            out.append('%d\t%s\t%s\t%s' % (i, s, k, v))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

}  // namespace

// Gives one result for each path, in the order of paths. The script opens and decodes each file
// inside its own try, so a file that is refused yields a complaint line and the run goes on with
// the next.
std::vector<IniAsRead> ReadIniFilesWithConfigParser(const std::vector<std::string>& paths) {
    std::vector<IniAsRead> read(paths.size());
    // A file that reads well but has no keys prints no line at all, so success is assumed here and
    // taken back by a "!" line or by a failed run.
    for (IniAsRead& r : read) r.ok = true;
    if (paths.empty()) return read;
    // The names go in a file: thousands of them are more than one argument may hold.
    TempDir dir;
    const std::string list = ListFile(dir, paths);
    const CommandResult run = RunPython(kIniFilesDump, {list});
    // Complaints about single files leave the exit code at 0. Another code means the script as a
    // whole failed, so no file has a result that can be used.
    if (run.exitCode != 0) {
        for (IniAsRead& r : read) r.ok = false, r.error = "exit code " + std::to_string(run.exitCode);
        return read;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\t');
        // When no file gives an entry or a complaint, the script still writes one newline, and the
        // empty line that results is skipped here.
        if (a == std::string::npos) continue;
        const size_t i = std::stoul(line.substr(0, a));
        if (i >= read.size()) continue;
        IniAsRead& r = read[i];
        // The "!" stands where a section name would begin. In "2\t!ParsingError: ..." a is 1, so
        // the complaint starts at 3. The script turns newlines in the complaint into spaces, which
        // keeps it on this one line.
        if (line.compare(a + 1, 1, "!") == 0) {
            r.ok = false;
            r.error = line.substr(a + 2);
            continue;
        }
        // The same split as for a single file, moved on by the index. In "2\tCAN\tEnable\t1" a, b
        // and c are 1, 5 and 12, which gives "CAN", "Enable" and "1" for paths[2].
        const auto b = line.find('\t', a + 1), c = line.find('\t', b + 1);
        if (b == std::string::npos || c == std::string::npos) continue;
        IniAsRead::Entry e{line.substr(a + 1, b - a - 1), line.substr(b + 1, c - b - 1), line.substr(c + 1)};
        r.values[e.section + "/" + e.key] = e.value;
        r.entries.push_back(std::move(e));
    }
    return read;
}

// Flattens each document into path and value pairs inside jq and sorts the printed lines into one
// map per file.
std::vector<std::map<std::string, std::string>> JsonValuesWithJq(const std::vector<std::string>& paths) {
    std::vector<std::map<std::string, std::string>> values(paths.size());
    if (paths.empty()) return values;
    // One line a value (every node but an object: a list whole, then its
    // elements), path TAB value; a line "\u0001" ends each file. The path is
    // built on the way down: looking each one up again from the top, and a
    // pattern for the line ends of every text, took most of jq's time.
    const std::string filter =
        R"(def rows($p; $top):
             (if type == "object" then empty
              else $p + "\t" + (if type == "string" then split("\n") | join("\\n") else tojson end) end),
             (if type == "object" or type == "array" then
                (keys_unsorted[] as $k
                 | .[$k] | rows(if $top then $k | tostring else $p + "/" + ($k | tostring) end; false))
              else empty end);
           rows(""; true), "\u0001")";
    TempDir dir;
    // With -d '\n' xargs takes each line of the list as one argument, blanks and quotes included.
    // Should the list need several jq runs, xargs makes them one after another, so the marks still
    // come in the order of paths.
    const CommandResult run =
        RunCommand("xargs -d '\\n' jq -r " + ShellQuote(filter) + " < " + ShellQuote(ListFile(dir, paths)));
    std::istringstream lines(run.out);
    // The lines carry no index, so the file is known by the number of marks seen: after two of
    // them, values go to values[2]. This relies on each file holding one JSON document, since the
    // filter prints its mark once per document.
    size_t file = 0;
    for (std::string line; std::getline(lines, line) && file < values.size();) {
        // A value line has a tab after its path, so it cannot equal the mark.
        if (line == "\x01") {
            ++file;
            continue;
        }
        const auto tab = line.find('\t');
        // The first tab ends the path, and later tabs belong to the value. Assignment replaces an
        // earlier value of the same path.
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
    # A byte-order mark is the mark, as Python's 'utf-8-sig' reads it.
    if data.startswith(b'\xef\xbb\xbf'):
        data = data[3:]
    try:
        if kind == 'ini':
            c = configparser.RawConfigParser(strict=True, delimiters=('=',), comment_prefixes=(),
                                             inline_comment_prefixes=(), empty_lines_in_values=False,
                                             interpolation=None)
            c.optionxform = str
            c.read_string(data.decode('latin-1'))
            found = (('%s/%s' % (s, k), v) for s in c.sections() for k, v in c.items(s))
        else:
            found = texts(json.loads(data.decode('latin-1')), [])
        for name, value in found:
            out.append('%d\t%s\t%s' % (i, name.encode('latin-1').hex(), value.encode('latin-1').hex()))
    except Exception:
        pass
sys.stdout.write('\n'.join(out) + '\n')
)";

// Serves both the INI and the JSON reader: kind reaches the script as sys.argv[2], where "ini"
// selects configparser and any other word selects json. Latin-1 maps each byte to one character
// and back, so encoding the text again restores the file's bytes. Names and values are printed in
// hex, so tabs and newlines inside them cannot upset the lines.
std::vector<std::map<std::string, std::string>> TextBytes(const std::vector<std::string>& paths, const char* kind) {
    std::vector<std::map<std::string, std::string>> values(paths.size());
    if (paths.empty()) return values;
    TempDir dir;
    const CommandResult run = RunPython(kTextBytesDump, {ListFile(dir, paths), kind});
    const auto unhex = [](const std::string& hex) {
        std::string bytes;
        // Two digits make a byte: "4f4b" gives 0x4F and 0x4B, "OK". An empty string gives no
        // bytes, so an empty value is kept as an empty entry.
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    };
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto a = line.find('\t'), b = line.find('\t', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        const size_t i = std::stoul(line.substr(0, a));
        // The name is decoded as well as the value, so a key of the map is in the file's own
        // bytes, not in UTF-8.
        if (i < values.size()) values[i][unhex(line.substr(a + 1, b - a - 1))] = unhex(line.substr(b + 1));
    }
    return values;
}

}  // namespace

std::vector<std::map<std::string, std::string>> IniValueBytesWithConfigParser(const std::vector<std::string>& paths) {
    return TextBytes(paths, "ini");
}

std::vector<std::map<std::string, std::string>> JsonTextBytesWithPython(const std::vector<std::string>& paths) {
    // The script yields strings alone, so numbers, true, false and null have no entry here, unlike
    // in JsonValuesWithJq.
    return TextBytes(paths, "json");
}

namespace {

// "index\tfield\t..." rows, "index\t!complaint" for a file its reader refuses.
const char* const kConversionOutputsDump = R"(
import csv, datetime, io, os, re, struct, sys, traceback
import xml.etree.ElementTree as ET

def micros(seconds):
    return int(round(seconds * 1e6))

def local(text, form):
    return micros(datetime.datetime.strptime(text, form).timestamp())

def frame_kind(m):
    return 'E' if m.is_error_frame else 'R' if m.is_remote_frame else 'D'

def text_lines(path):
    return open(path, 'rb').read().decode('gbk').splitlines()

def python_can(fmt, path, put):
    import can
    frames = can.ASCReader(path, relative_timestamp=False) if fmt == 'ASC' else can.BLFReader(path)
    for m in frames:
        put('F', 'a%d' % micros(m.timestamp), frame_kind(m), m.channel, '%x' % m.arbitration_id, m.data.hex())

TRC_LINE = re.compile(r'^\s*(\d+)\)\s+(\d+\.\d{3})\s+(\d+)\s+Rx\s+([0-9A-F]{4}|[0-9A-F]{8})\s+00\s+(\d+)\s+(RTR|(?:[0-9A-F]{2} )*)$')

def trc(path, put):
    start = None
    for line in text_lines(path):
        if line.startswith(';   Start time: '):
            start = local(line[16:35], '%Y/%m/%d %H:%M:%S')
        if line.startswith(';') or not line.strip():
            continue
        m = TRC_LINE.match(line)
        if not m:
            raise ValueError('not a frame line: %r' % line)
        at = int(round(float(m.group(2)) * 1000))
        remote = m.group(6) == 'RTR'
        put('F', 'a%d' % (start + at) if start is not None else 'r%d' % at, 'R' if remote else 'D',
            int(m.group(3)) - 1, '%x' % int(m.group(4), 16), '' if remote else ''.join(m.group(6).split()).lower())

def text_time(cell):
    if '_' in cell:
        return 'a%d' % local(cell, '%Y-%m-%d_%H:%M:%S.%f')
    return 'r%d' % int(round(float(cell) * 1000))

def text_frames(fmt, path, put):
    lines = text_lines(path)
    rows = [l.split('\t') for l in lines[1:]] if fmt == 'TXT' else list(csv.reader(lines[1:]))
    for r in rows:
        if fmt == 'CSV':
            r = r[:3] + r[5:]  # without the frame format and BRS columns
        kind = {'Err': 'E'}.get(r[3], 'R' if r[3].startswith('Rxr') else 'D')
        data = ''.join(c for c in r[5:5 + int(r[4])]) if kind != 'R' else ''
        put('F', text_time(r[0]), kind, int(r[1]), '%x' % int(r[2], 16), data.lower())

def timed_csv(fmt, path, put):
    lines = text_lines(path)
    if fmt == 'DBC-CSV':
        names = lines[0].split(',')[2:]
        for line in lines[1:]:
            cells = line.split(',')
            at = local(cells[0] + '_' + cells[1], '%Y-%m-%d_%H:%M:%S.%f')
            put('C', 'a%d' % at, *['%s=%s' % (n, v) for n, v in zip(names, cells[2:]) if n])
        return
    for line in lines[1:]:
        cells = line.split(',')
        when = text_time(cells[0]) if '_' in cells[0] else 'r%d' % (int(cells[0]) * 1000)
        found = []
        if fmt == 'CSV-MULTI':
            for k in range(1, len(cells) - 1, 2):
                if cells[k]:
                    found.append('%x:%s' % (int(cells[k], 16), cells[k + 1].replace(' ', '')))
        else:
            words = cells[1].split()
            while words:
                length = int(words[0], 16)
                ident = int(''.join(words[1:5]), 16)
                found.append('%x:%s' % (ident, ''.join(words[5:5 + min(length, 8)])))
                words = words[5 + min(length, 8):]
        put('C', when, *found)

def mat(fmt, path, put):
    if fmt == 'MAT-GRID':
        import h5py
        with h5py.File(path, 'r') as h:
            for k in sorted(h.keys()):
                put('G', k, ','.join('%.17g' % x for x in h[k][()].flatten()))
        return
    import scipy.io
    m = scipy.io.loadmat(path)
    for k in sorted(m):
        if k.startswith('__'):
            continue
        for t, v in m[k]:
            put('S', ('a' if fmt == 'MAT-ABS' else 'r') + '%d' % micros(t), k, '%.17g' % v)

def records(fmt, path, put):
    data = open(path, 'rb').read()
    if fmt == 'PROVIX':
        assert data[:20] == b'Mortane CAN Data\0\0\0\0', 'no title'
        for p in range(20, len(data) - 23, 24):
            ident, units = struct.unpack_from('<II', data, p)
            remote, length = data[p + 10], data[p + 12]
            put('F', 'r%d' % (units * 100), 'R' if remote else 'D', '-', '%x' % (ident & 0x1FFFFFFF),
                '' if remote else data[p + 13:p + 13 + min(length, 8)].hex())
        return
    start = 0
    if fmt == 'SCOPIX':
        view = ET.parse(path[:-len('.frame')] + '.can').getroot().find('Views/View/Frame/ListView')
        start = local(view.get('StartSystemTime'), '%Y/%m/%d %H:%M:%S.%f')
    size = 40 if fmt == 'RECVIX' else 48
    for p in range(0, len(data) - size + 1, size):
        if fmt == 'RECVIX':
            tens, channel = struct.unpack_from('<QI', data, p)
            form, code, ident = data[p + 26], data[p + 27], struct.unpack_from('<I', data, p + 28)[0]
            body = data[p + 32:p + 40]
            when = 'r%d' % (tens // 100)
        else:
            high, low = struct.unpack_from('<IH', data, p + 4)
            code, form = data[p + 18], data[p + 19]
            if form & 0x80:
                ident, body = struct.unpack_from('<I', data, p + 20)[0], data[p + 24:p + 32]
            else:
                ident, body = struct.unpack_from('<H', data, p + 20)[0], data[p + 22:p + 30]
            channel = '-'
            when = 'a%d' % (start + ((high << 16) | low) // 100)
        remote = form & 0x40
        kind = 'E' if code else 'R' if remote else 'D'
        put('F', when, kind, channel, '%x' % ident, '' if remote else body[:min(form & 0x0F, 8)].hex())

files = [l.split('\t', 1) for l in open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]]
out = []
for i, (fmt, path) in enumerate(files):
    rows = []
    put = lambda *fields: rows.append('\t'.join(str(f) for f in fields))
    try:
        if fmt in ('ASC', 'BLF'):
            python_can(fmt, path, put)
        elif fmt == 'TRC':
            trc(path, put)
        elif fmt in ('TXT', 'CSV'):
            text_frames(fmt, path, put)
        elif fmt in ('CSV-MULTI', 'CSV-SINGLE', 'DBC-CSV'):
            timed_csv(fmt, path, put)
        elif fmt.startswith('MAT'):
            mat(fmt, path, put)
        else:
            records(fmt, path, put)
        out.extend('%d\t%s' % (i, r) for r in rows)
    except Exception as e:
        out.append('%d\t!%s: %s' % (i, type(e).__name__, str(e).replace('\n', ' ')))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

}  // namespace

// Gives one result for each file, in the order of files. The script picks a reader by the format
// word and adds a file's rows to the output once that file has been read to its end, so a file
// comes back with rows or with an error, not with both; a file without content to report has
// neither.
std::vector<ConversionOutputRead> ReadConversionOutputs(const std::vector<ConversionOutput>& files) {
    std::vector<ConversionOutputRead> read(files.size());
    if (files.empty()) return read;
    TempDir dir;
    std::string list;
    // The script splits each line at its first tab only, so a tab in the path survives, while a
    // format must not contain one.
    for (const ConversionOutput& f : files) list += f.format + "\t" + f.path + "\n";
    const std::string listFile = dir.file("outputs.txt");
    WriteFile(listFile, list);
    // Complaints about a file travel on standard output as "!" lines, so the loop below needs
    // nothing from standard error, and it is discarded.
    const CommandResult run = RunPython(kConversionOutputsDump, {listFile}, " 2>/dev/null");
    // An exception from one file is caught in the script and does not change the exit code. A
    // failing code therefore stands for the whole run and is given to every file.
    if (run.exitCode != 0) {
        for (ConversionOutputRead& r : read) r.error = "exit code " + std::to_string(run.exitCode);
        return read;
    }
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::size_t i = std::stoul(line.substr(0, tab));
        if (i >= read.size()) continue;
        // Rows start with one of the letters F, S, G or C, so a "!" after the index can only be a
        // complaint.
        if (line.compare(tab + 1, 1, "!") == 0) {
            read[i].error = line.substr(tab + 2);
            continue;
        }
        std::vector<std::string> fields;
        // Splits the rest of the line at its tabs and keeps empty fields. A remote frame ends in
        // an empty data field, as in "3\tF\tr500\tR\t0\t1f\t": after the last tab at equals the
        // line's length, substr gives "", and the row still has six fields. Reading with
        // std::getline up to each tab would lose that last one.
        for (std::size_t at = tab + 1;;) {
            const auto next = line.find('\t', at);
            fields.push_back(line.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos) break;
            at = next + 1;
        }
        read[i].rows.push_back(std::move(fields));
    }
    return read;
}

// Looks up without inserting, which keeps the operator const. A key with an empty value gives "",
// whereas an absent one gives a text naming the path, such as "<missing CAN/Enable>", so the two
// differ in a comparison.
std::string IniAsRead::operator[](const std::string& path) const {
    const auto it = values.find(path);
    return it == values.end() ? "<missing " + path + ">" : it->second;
}

// Returns the command's result as it comes, so the caller has to look at the exit code. The filter
// and the path are quoted separately, and the shell passes each to jq as one argument.
CommandResult RunJq(const std::string& filter, const std::string& path, JqOutput output) {
    return RunCommand(std::string(output == JqOutput::Raw ? "jq -r " : "jq -c ") + ShellQuote(filter) + " " +
                      ShellQuote(path));
}

}  // namespace testkit
