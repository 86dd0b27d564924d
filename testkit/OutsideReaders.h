#pragma once
// The outside readers the tests hold our files against, each run one way.
#include "testkit/TestUtil.h"

#include <map>
#include <string>
#include <vector>

namespace testkit {

// The system python running `script` (its text) with the arguments, each quoted;
// `shellTail` is added as it stands (a redirection such as " 2>&1" or " < in.txt").
CommandResult RunPython(const std::string& script, const std::vector<std::string>& args = {},
                        const std::string& shellTail = "");

// An INI file in the legacy code page (CP936) as Python's configparser reads it:
// keys keep their case, no interpolation, no comment prefixes, '=' alone parts key
// from value, a repeated section or key is an error.
struct IniAsRead {
    struct Entry {
        std::string section, key, value;  // UTF-8
    };
    bool ok = false;      // configparser read the whole file
    std::string error;    // its complaint otherwise
    std::vector<Entry> entries;                   // in file order
    std::map<std::string, std::string> values;    // "section/key" -> value

    // The value of "section/key", "<missing section/key>" when the file lacks it.
    std::string operator[](const std::string& path) const;
};
IniAsRead ReadIniWithConfigParser(const std::string& path);
// Many files, each read so, in one run of the reader.
std::vector<IniAsRead> ReadIniFilesWithConfigParser(const std::vector<std::string>& paths);

// The values of INI files as configparser reads them byte for byte (the
// bytes taken as Latin-1, so that no code page changes them): "section/key"
// -> the value's bytes; an empty map for a file it refuses.
std::vector<std::map<std::string, std::string>> IniValueBytesWithConfigParser(const std::vector<std::string>& paths);
// The texts of JSON documents as Python's json reads them byte for byte (a
// leading byte-order mark is no text): the path of member names and element
// indexes joined by '/' -> the text's bytes; an empty map for a file it refuses.
std::vector<std::map<std::string, std::string>> JsonTextBytesWithPython(const std::vector<std::string>& paths);

// jq's answer to `filter` over a JSON file, compact (-c) or raw (-r).
enum class JqOutput { Compact, Raw };
CommandResult RunJq(const std::string& filter, const std::string& path, JqOutput output = JqOutput::Compact);

// Every value of a JSON file but its objects, as jq reads it: its path of
// member names and element indexes joined by '/' ("CAN/CAN0/Enable",
// "Cloud/EthName/0") -> a text as it stands, any other value as jq writes it.
// A name written twice gives jq's value (the last). One jq run for all files;
// an empty map for a file jq cannot read.
std::vector<std::map<std::string, std::string>> JsonValuesWithJq(const std::vector<std::string>& paths);

// An output file of a record-file conversion and its format, as the outside
// reader takes it: "ASC", "BLF" (python-can), "TRC" (version 1.3), "TXT",
// "CSV" (the csv module), "CSV-MULTI", "CSV-SINGLE", "DBC-CSV", "MAT-ABS" and
// "MAT-REL" (scipy: the samples' times absolute or relative), "MAT-GRID"
// (h5py), "RECVIX", "SCOPIX" and "PROVIX" (their record layouts).
struct ConversionOutput {
    std::string format;
    std::string path;
};
// What the reader gives of one file, a row of tab-separated fields each. A
// time is "a" and UTC microseconds, or "r" and microseconds after the
// origin the file's times count from (which it does not tell).
//   F time kind channel id data  a frame: kind D (data), R (remote) or E (error); id and data in hex
//   S time variable value        a sample of a MAT file
//   G variable values            a column of a gridded MAT file, its values joined by ','
//   C time cell...               a row of the timed CSV formats: "id:data" or "signal=value" cells
struct ConversionOutputRead {
    std::string error;  // the reader's complaint; empty when it read the whole file
    std::vector<std::vector<std::string>> rows;
};
// Every file read in one run of the reader, with the time zone of this process.
std::vector<ConversionOutputRead> ReadConversionOutputs(const std::vector<ConversionOutput>& files);

}  // namespace testkit
