// Real DBC files nobody here wrote, as the database holds them after loading,
// against python3-canmatrix reading the same files: messages and every signal
// with its layout, scaling, range, unit, comment and value table, and each found
// again by its name.
#include "dbc/sigcodec/DBCEx.h"
#include "platform/NumText.h"
#include "testkit/OutsideReaders.h"
#include "testkit/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace sigtest {
namespace {

// One line per message and signal, the same from both sides. Texts are written
// as hex of their bytes (canmatrix reads the files as Latin-1).
const char* kCanmatrixLines = R"(import sys, canmatrix.formats
db = canmatrix.formats.loadp_flat(sys.argv[1])
def t(s): return (s or '').encode('latin-1', 'replace').hex()
def g(x): return '%.17g' % float(x)
out = []
for f in db.frames:
    fid = f.arbitration_id.id | (0x80000000 if f.arbitration_id.extended else 0)
    out.append('msg %u %s %u %s %s' % (fid, f.name, f.size, ','.join(f.transmitters), t(f.comment)))
    for s in f.signals:
        mux = 'M' if s.is_multiplexer else ('m%d' % s.mux_val if s.mux_val is not None else '')
        kept = [(float(k), v) for k, v in s.values.items()]
        vals = '' if s.is_multiplexer else ' '.join(g(k) + '=' + t(v) for k, v in sorted(kept, key=lambda kv: kv[0]))
        out.append('sig %u %s %s %u %u %d %d %s %s %s %s %s %s [%s]' % (
            fid, s.name, mux, s.get_startbit(bit_numbering=1, start_little=s.is_little_endian), s.size,
            1 if s.is_little_endian else 0, 1 if s.is_signed else 0,
            g(s.factor), g(s.offset), g(s.min), g(s.max), t(s.unit), t(s.comment), vals))
print('\n'.join(sorted(out)))
)";

std::string Hex(const std::string& s) {
    std::string out;
    for (unsigned char c : s) out += plat::Format("%02x", c);
    return out;
}

std::string G(double v) { return plat::Format("%.17g", v); }

// canmatrix leaves out the empty lines of a comment.
std::string CommentHex(std::string s) {
    for (size_t at; (at = s.find("\n\n")) != std::string::npos;) s.erase(at, 1);
    return Hex(s);
}

std::vector<std::string> OurLines(const sigcodec::DBCEx& db) {
    std::vector<std::string> out;
    for (const sigcodec::DbcMessage* m : db.List()) {
        // canmatrix names no transmitter for the placeholder node.
        const std::string transmitter = m->transmitter == "Vector__XXX" ? "" : m->transmitter;
        out.push_back(plat::Format("msg %u %s %u %s %s", m->id, m->name.c_str(), m->size, transmitter.c_str(),
                                   CommentHex(m->comment).c_str()));
        for (const sigcodec::DbcSignal& s : m->signalList) {
            // A multiplexer's table also names the multiplexed values it selects ("m3"): the codec's own.
            std::string vals;
            if (s.muxIndicator != "M") {
                std::vector<sigcodec::ValueDesc> sorted = s.values;
                std::stable_sort(sorted.begin(), sorted.end(),
                                 [](const auto& a, const auto& b) { return a.value < b.value; });
                for (const auto& v : sorted) vals += (vals.empty() ? "" : " ") + G(v.value) + "=" + Hex(v.text);
            }
            out.push_back(plat::Format("sig %u %s %s %u %u %d %d %s %s %s %s %s %s [%s]", m->id, s.name.c_str(),
                                       s.muxIndicator.c_str(), s.startBit, s.bitLength, s.motorola ? 0 : 1,
                                       s.isSigned ? 1 : 0, G(s.factor).c_str(), G(s.offset).c_str(),
                                       G(s.minimum).c_str(), G(s.maximum).c_str(), Hex(s.unit).c_str(),
                                       CommentHex(s.comment).c_str(), vals.c_str()));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(SharedDbcFiles, DatabaseMatchesCanmatrix) {
    // Not toyota_2017_ref_pt.dbc: canmatrix stumbles on its identifiers with bit 30
    // set and files the signals that follow under the message before.
    const char* files[] = {"gm_global_a_lowspeed_1818125.dbc", "hyundai_2015_ccan.dbc", "tesla_can.dbc",
                           "vw_mqb.dbc"};
    for (const char* name : files) {
        SCOPED_TRACE(name);
        const std::string path = testkit::TestDataDir() + "/dbc/" + name;
        sigcodec::DBCEx db;
        ASSERT_TRUE(db.Load(path, false));
        const auto r = testkit::RunPython(kCanmatrixLines, {path}, " 2>/dev/null");
        ASSERT_EQ(r.exitCode, 0) << r.out;
        const std::vector<std::string> theirs = Lines(r.out);
        const std::vector<std::string> ours = OurLines(db);
        ASSERT_GT(ours.size(), 100u);
        std::vector<std::string> onlyOurs, onlyTheirs;
        std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
        std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
        std::string shown;
        for (size_t i = 0; i < 4 && i < onlyOurs.size(); ++i) shown += "\nours:   " + onlyOurs[i];
        for (size_t i = 0; i < 4 && i < onlyTheirs.size(); ++i) shown += "\ntheirs: " + onlyTheirs[i];
        EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty()) << onlyOurs.size() << " and " << onlyTheirs.size() << shown;

        // Every signal and message is found again by its name.
        for (sigcodec::DbcMessage* m : db.List()) {
            EXPECT_EQ(db.Impl().MessageByName(m->name), m) << m->name;
            for (const sigcodec::DbcSignal& s : m->signalList) EXPECT_EQ(m->FindSignal(s.name), &s) << s.name;
            EXPECT_EQ(m->FindSignal(m->name + "?"), nullptr);
        }
    }
}

}  // namespace
}  // namespace sigtest
