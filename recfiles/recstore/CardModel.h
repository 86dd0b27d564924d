#pragma once
// A record file as it lies on a logger's card, read as damaged media are
// read: first the places that may hold a block header or records (the chain
// of headers; after damage every byte, the grid of the records on either
// side, the card's sectors and clusters), then one judgment of each place.
// Both record-file versions are read through it: they differ in their
// header sizes, their block headers and how their records are stored.
#include "recfiles/recstore/BlockTable.h"
#include "recfiles/recstore/CardLimits.h"
#include "recfiles/recstore/RecStore.h"
#include "recfiles/recstore/RecordIndex.h"
#include "recfiles/recstore/RecordSift.h"
#include "recfiles/recstore/RuleSeam.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace recstore {

// A block header of either version, as the model judges it.
struct BlockHead {
    std::uint64_t stored = 0;   // bytes after the header
    std::uint64_t records = 0;  // bytes of its records, inflated
    std::uint32_t flags = 0;    // version 3, as stored
    std::uint32_t offs = 0;     // version 2: where its oldest record lies in its data (the ring's write position)
    bool compressed = false;
    bool sound = false;  // fields a logger writes, for a block of whole records
    bool kindSound = true;  // version 3: its flags are, whatever its lengths
    bool zeros = false;     // all its bytes are
    // The bytes of records it holds: inflated, or as stored (whatever else a
    // header judged sound claims, the bytes read are what is held).
    std::uint64_t Held() const { return compressed ? records : stored; }
    // The record of `length` bytes of records its ring starts at, -1 when its write position is none of them.
    std::int64_t RingIn(std::uint64_t length, std::uint32_t record) const {
        return offs % record == 0 && offs < length ? static_cast<std::int64_t>(offs / record) : -1;
    }
    // Whether, before `length` bytes of records, it lost its length alone:
    // its other fields hold, and its lengths are one lie or one holds.
    bool LengthOnlyLost(std::uint64_t length, std::uint32_t record) const {
        return Judged(Rule::kLengthOnly,
                      kindSound && !zeros && RingIn(length, record) >= 0 && (records == stored || records == length || stored == length));
    }
};

// One stretch of a file as the model reads it, in file order: a block, the
// records on a grid where a header was lost or its length lied, or damage.
struct Span {
    enum Kind : std::uint8_t { kBlock, kRecords, kDamage };
    Kind kind = kBlock;
    bool counted = true;       // the records left out of it are counted (their grid is the block's own)
    std::int64_t ring = 0;     // version 2: the slot its ring starts at; -1: where the times tell
    std::uint32_t number = 0;  // of the block, counted from 1
    std::uint32_t start = 0;   // the recording: 0 the file's own, then those joined behind it
    std::uint64_t at = 0;      // payload offset of its header, its first record, or the damage
    std::uint64_t length = 0;  // stored, record or damaged bytes
    // kRecords: the bytes at its end, on its grid, that are zeros for
    // certain: not read again, named as zeros the card lost (a file that
    // ends in a long run of them holds none of it).
    std::uint64_t zeros = 0;
    BlockHead head{};
    DTU_DamagedBlock damage{};  // kDamage; its offset is a payload offset until noted
    Edge before = Edge::None, after = Edge::None;  // what lies outside its records
    // Bytes of another place among its bytes (a cluster of another
    // recording, or of this one's from elsewhere), told by the times of
    // the spans around it: payload offsets [from, to), in order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> others{};
    // Whether the records reaching [from, from + length) lie among them.
    bool Other(std::uint64_t from, std::uint64_t length) const {
        for (const auto& [a, b] : others)
            if (a < from + length && from < b) return true;
        return false;
    }
};

// A block's records as blocks are compared: where their times begin and
// end, and the largest step forward between them.
struct BlockView {
    std::uint64_t first = 0, last = 0, step = 0;
    bool known = false;
};

// Whether `after` goes on from `before` in time, with no room for another
// block's frames between: the one rule for "goes on from".
bool GoesOn(const BlockView& before, const BlockView& after);
// The view of the `count` records at `records`, in the order given.
BlockView ViewOf(const std::uint8_t* records, std::size_t count, const RecordRules& rules);

// What a record file gives the model: its format and its bytes.
class CardFile {
public:
    virtual ~CardFile() = default;
    std::uint32_t headerSize = 0, blockHeaderSize = 0, recordSize = 0;
    bool packs = false;  // its blocks may be compressed
    // A byte of a sound block header that is never above a value: a search
    // through damage tells most places no header by it alone.
    std::uint32_t quickAt = 0;
    std::uint8_t quickMost = 0xFF;
    RecordRules rules;
    // The block header whose bytes lie at `bytes`.
    virtual BlockHead Head(const std::uint8_t* bytes) const = 0;
    // The payload's bytes (all after the file header) that can be read.
    virtual std::uint64_t Size() const = 0;
    // The payload's length as the file header gives it (0: not given): no
    // fact, only the room made at once for what is read.
    virtual std::uint64_t HeaderLength() const { return 0; }
    // `n` bytes at payload offset `at` (fewer at the end): valid until the next call.
    virtual const std::uint8_t* Bytes(std::uint64_t at, std::size_t n) = 0;
    // The records of the block at `at`, from its oldest, inflated when
    // stored so; false when they do not inflate.
    virtual bool Records(std::uint64_t at, const BlockHead& head, std::vector<std::uint8_t>& out) = 0;
    // The records a zlib stream of `length` bytes at `at` inflates to, ending
    // there; false when it does not.
    virtual bool Stream(std::uint64_t at, std::uint64_t length, std::uint64_t* records) = 0;
    // Whether a file header of the version begins at `at`, a recording behind it.
    virtual bool FileHeaderAt(std::uint64_t at) = 0;
    // Whether the card refused a read of the file (its bytes end there).
    virtual bool Refused() const { return false; }
    // Whether a search through damage ends at `at`, the file header of a
    // second recording joined behind this one (none that repeats the file's own).
    virtual bool JoinedAt(std::uint64_t) { return false; }

    BlockHead HeadAt(std::uint64_t at);
    BlockView View(std::uint64_t at, const BlockHead& head);
    // Whether a record has a frame's shape (a wide time, a clock's).
    // (Inline: every record of a block is looked at.)
    bool Shaped(const std::uint8_t* record) const { return Shaped(record, rules); }
    static bool Shaped(const std::uint8_t* record, const RecordRules& rules) {
        // (A clock's seconds fit 32 bits: a wider time beyond them is other bytes.)
        return Judged(Rule::kRecordShape, FrameShaped(record, rules) &&
                                              (!rules.wideTime || RecordTime(record, rules) < Card::kClockSeconds * rules.second));
    }
    std::uint64_t Time(const std::uint8_t* record) const { return RecordTime(record, rules); }
    std::uint64_t ClusterEnd(std::uint64_t at) const { return (headerSize + at) / Card::kCluster * Card::kCluster + Card::kCluster - headerSize; }
    // Whether the walk goes on at payload offset `at`: the reader's caller
    // may stop it (a long search tells where it is). Once stopped, stopped
    // until Resume: every long loop of the walk ends at its next look.
    bool Going(std::uint64_t at) {
        if (!halted_ && !Watch(at)) halted_ = true;
        return !halted_;
    }
    bool Halted() const { return halted_; }
    void Resume() { halted_ = false; }
    // Forgets the headers read (the bytes were read again, or changed).
    void Forget() {
        heads_ = {};
        zerosFrom_ = zerosTo_ = 0;
    }
    // Where the zero bytes from `at` end (`to` at the most), read through
    // the window a search holds: zeros the card lost are stepped over at
    // the cost of reading them once.
    std::uint64_t ZerosEnd(std::uint64_t at, std::uint64_t to);
    // The bytes [from, to) are zeros (known to the file without reading them).
    void KnowZeros(std::uint64_t from, std::uint64_t to) {
        zerosFrom_ = from;
        zerosTo_ = to;
    }
    // Where the zero bytes that end at `to` begin (`from` at the least).
    std::uint64_t ZerosStart(std::uint64_t from, std::uint64_t to);
    // Where a block header begins from `at` on (`to` at the most) that may
    // be sound: one whose length bytes are all zeros never is, nor one
    // whose quick byte is above its most.
    std::uint64_t NextHeadAt(std::uint64_t at, std::uint64_t to);

protected:
    // Tells the reader's caller where the walk is; false: stop.
    virtual bool Watch(std::uint64_t) { return true; }

private:
    bool halted_ = false;
    struct Known {
        std::uint64_t at = 0, size = 0;  // size 0: none
        BlockHead head;
    };
    std::array<Known, 8> heads_{};
    std::uint64_t zerosFrom_ = 0, zerosTo_ = 0;  // the last run of zeros found
};

// Byte ranges [from, to) of a payload, in order.
using ByteRanges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
// Whether any of `ranges` meets the bytes [from, to).
inline bool Meets(const ByteRanges& ranges, std::uint64_t from, std::uint64_t to) {
    for (const auto& [a, b] : ranges)
        if (a < to && from < b) return true;
    return false;
}
// Whether the block at `b`, like the one at `a` before it, is the bus's own
// repeat (a clock set back), not a copy: the one rule for both, the data to
// `end`, `holes` the bytes the card lost among them.
bool RepeatsAsABus(CardFile& file, std::uint64_t a, std::uint64_t b, std::uint64_t end, const ByteRanges& holes);

// The walk over a file's payload: its spans in file order. One rule tells
// whether a header found after damage is trusted (Trusted), one how the
// records of a damaged stretch are read (Gap).
class CardWalk {
public:
    explicit CardWalk(CardFile& file) : file_(file) {}
    void Restart();
    // A chain of blocks as a logger leaves it: each header sound with its
    // write position on a record, from the first block to where the chain
    // ends (`end`: the chain's bytes, `last` its last block, `records` the
    // bytes of records its blocks hold, inflated).
    // (`cut`: the chain's last block runs past the file's end, a power cut
    // or a copy stopped: `records` then holds its whole records, `stored`
    // what its header says it held.)
    // (`gaps`: stretches whose block headers the card lost with a sector,
    // each counted one block of the least records its bytes hold.)
    struct Whole {
        // (`slack`: the block headers more than one a gap's bytes may hold.)
        std::uint64_t end = 0, blocks = 0, last = 0, records = 0, stored = 0, gaps = 0, slack = 0;
        // (`lastTo`: where the chain ends in such a stretch, the records kept
        // behind it begin there: its last header lay among the zeros before.)
        std::uint64_t lastTo = 0;
        bool cut = false;
        // (`tail`: the chain ends at a header the file's last sector,
        // part-filled and lost, took, or in lost sectors that run on to
        // the file's end: blocks may have lain there.)
        bool tail = false;
        // (`headCut`: the file's end cut the header behind the chain, some
        // of its bytes other than zeros: blocks lay there where the file
        // header counts them, else bytes put in may have moved the chain.)
        bool headCut = false;
        // (Its records from `keep` on, the last of its block, are read, the
        // ring from its `ring`-th; those before are at least `least`.)
        struct Gap {
            std::uint64_t from = 0, to = 0, keep = 0, least = 0, ring = 0;
        };
    };
    // Whether the file's structure is whole: such a chain, whose facts the
    // file header holds to (`holds`), each plain record of a frame's shape,
    // no sector of the card again, nothing but zeros behind it; or such a
    // chain whose last block the file's end cut. Sectors the card lost
    // (zeros) break it nowhere but where they lie: the records they touch
    // are lost (Holes), and headers they took end at the next header the
    // chain goes on from (the plain walk names what lay between).
    bool IsWhole(Whole* whole, const std::function<bool(const Whole&)>& holds);
    // From here on the walk gives the blocks of the chain as their headers
    // lay them, each header checked as the walk reaches it (their records
    // as they are read: Keeps). Where one does not hold, nor lies in sectors
    // the card lost, the walk judges from there on; zeros to the end of the
    // file end the chain.
    // (`version`: the file header's, as its bytes 2 and 3 hold it.)
    void Checked(std::uint16_t version) {
        plain_ = checked_ = true;
        plainTo_ = ~0ull;
        version_ = version;
    }
    // From where the walk has come on, judged (the blocks it found ahead stay as found).
    void JudgeOn() { plain_ = checked_ = false; }
    // Whether the plain records [at, at + length) at `data` keep the
    // chain's shape: each a frame's, but those of sectors the card lost
    // (noted: Holes), no sector of the card among them again.
    bool Keeps(const std::uint8_t* data, std::uint64_t at, std::uint64_t length);
    // The file's last sector, part-filled, all zeros, took blocks the file
    // header counts behind the whole chain: the chain's bytes among those
    // zeros were lost too (the last record's data may have been other than zeros).
    void TailTookBlocks() {
        if (TailZeros()) AddHole(TailFrom(), file_.Size());
    }
    // The bytes of the whole chain the card lost, payload offsets [from, to) in order.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& Holes() const { return holes_; }
    bool Hit(std::uint64_t from, std::uint64_t to) const { return Meets(holes_, from, to); }
    // The runs of the records on the grid of [from, to) that lost bytes
    // touch, in file order: (first record, count), counted from `from`.
    // (Zeros over a record's bytes past its data alone, its length whole, are its own.)
    std::vector<std::pair<std::uint64_t, std::uint64_t>> Lost(std::uint64_t from, std::uint64_t to) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
        const std::uint64_t r = file_.recordSize;
        const RecordRules& rules = file_.rules;
        for (std::uint64_t k = 0; from + (k + 1) * r <= to; ++k) {
            const std::uint64_t at = from + k * r;
            if (!Hit(at, at + r)) continue;
            const std::uint8_t* record = file_.Bytes(at, static_cast<std::size_t>(r));
            const std::uint64_t own = rules.dataAt + std::min<std::uint32_t>(record[rules.lengthAt], rules.maxLength);
            if (own > rules.lengthAt && !Hit(at, at + own) && FrameShaped(record, rules)) continue;
            if (!runs.empty() && runs.back().first + runs.back().second == k) ++runs.back().second;
            else runs.emplace_back(k, 1);
        }
        return runs;
    }
    // From here on the walk gives the blocks of the whole chain that ends
    // at `end`, each as its header lays it, and nothing else (Restart ends it).
    void Plain(std::uint64_t end) {
        plainTo_ = end;
        plain_ = true;
    }
    bool IsPlain() const { return plain_; }
    // Where the file header names the chain's last block (a payload offset;
    // 0 where it names none): held for the file, Restart keeps it.
    void HeaderLast(std::uint64_t at) { headerLast_ = at; }
    // The next span; false at the end of the data.
    bool Next(Span* out);
    // Where the spans handed out end (a payload offset): the data read, and
    // the damage named among them, but no zeros behind the chain.
    std::uint64_t Reached() const { return reached_; }
    // The k-th span Next gives from here, without taking it.
    const Span* Peek(std::size_t k);
    // How far the walk's work came, for its reader's caller: where it is
    // (or a search of it at `at`), less the records of the spans it found
    // and did not hand out yet, which are still to be read.
    std::uint64_t Done(std::uint64_t at) const {
        std::uint64_t waiting = 0;
        for (const Span& s : spans_)
            if (s.kind != Span::kDamage) waiting += s.kind == Span::kBlock ? file_.blockHeaderSize + s.head.stored : s.length - s.zeros;
        const std::uint64_t from = std::max(at, pos_);
        return from - std::min(from, waiting);
    }
    // Whether the chain of headers from `at` is the file's own: each header
    // sound, the records of each with a frame's shape, holding to the end of
    // the file, or for two blocks past (or to a sector lost inside) the
    // cluster it begins in, or landing on `to` (a header trusted already).
    bool Trusted(std::uint64_t at, std::uint64_t to = ~0ull);

private:
    bool Step();
    bool StepOn();
    // The file's first whole sector behind its header (a payload offset).
    std::uint64_t FirstSector() const;
    // Where the file's last sector, part-filled, begins (a payload offset),
    // and whether its bytes are all zeros.
    std::uint64_t TailFrom() const;
    bool TailZeros();
    // Whether the block header at `at`, which does not hold, lies partly
    // among those zeros: the chain ends there, what lay behind lost with it.
    bool TailTook(std::uint64_t at);
    // Whether the card's sector at `at` lies whole in the file, all zeros.
    bool ZeroSector(std::uint64_t at);
    // Where the first whole sector of zeros begins among the bytes of the
    // header at `at`, or before it and running into them (~0: none).
    std::uint64_t SectorLostIn(std::uint64_t at);
    void AddHole(std::uint64_t from, std::uint64_t to);
    // Whether the block header at `at` was lost with a sector the card lost
    // (its bytes in a sector of zeros): then `gap`, up to the next header
    // the chain goes on from behind the zeros (`largest`: the most a block
    // held before), found within a block's length.
    bool LostHeader(std::uint64_t at, std::uint64_t largest, Whole::Gap* gap);
    // The plain records [from, to) of the chain just read (the last blocks', a search's reach back).
    void Recent(std::uint64_t from, std::uint64_t to);
    // Whether the zeros of the file's last sector, part-filled, over the
    // last bytes of the record that ends the chain at `end` alone (it has a
    // frame's shape) were lost: the last record of its identifier before
    // it holds other than zeros there (or none does).
    bool TailLost(std::uint64_t end);
    // Whether the chain's block at `b`, like the one at `a` before it, is
    // the bus's own repeat (a clock set back), not a copy (chain to `end`).
    bool BusRepeats(std::uint64_t a, std::uint64_t b, std::uint64_t end) { return RepeatsAsABus(file_, a, b, end, holes_); }
    // Before the first span waiting is handed out: the clusters of other
    // bytes its records may lie in, told across the spans around damage.
    void Judge();
    void JudgeAround(std::uint64_t from, std::uint64_t to, std::uint32_t start);
    void Gap(std::uint64_t from, std::uint64_t to);
    // The blocks of the file's own chain among damaged bytes that breaks
    // short of `to`, with the damage before them: where the chain ends
    // (`from` when none).
    std::uint64_t OwnChain(std::uint64_t from, std::uint64_t to);
    // Version 3: a chain among damaged bytes in a cluster the damage reaches
    // from its start that holds to the cluster's edge and breaks there, its
    // next header cut by the edge or beginning at it, is that cluster's
    // blocks whole: in their place, or another place's, which the times
    // around tell (JudgeAround). Those blocks, with the damage before them:
    // where the chain ends (`from` when none).
    std::uint64_t OwnCluster(std::uint64_t from, std::uint64_t to);
    // Whether the block whose header lies whole at `at` before the cluster's
    // `edge` is cut by it: its length runs past the edge, and its records
    // before it, if a whole one lies there, have a frame's shape (a stream
    // is told by its header alone).
    bool EdgeCuts(std::uint64_t at, std::uint64_t edge);
    // (`runsTo`: the records on the grid from `from` go on up to there, a
    // header found among the bytes behind them at `to`. `edge`: the edge of
    // the cluster a chain at `to` holds from; no record is read across it.)
    void GapRecords(std::uint64_t from, std::uint64_t to, std::uint64_t runsTo = 0, std::uint64_t edge = 0);
    // The records of `grids` (the first `ring` written from), then grids of
    // their own that begin at the card's sectors up to `b`, then those of
    // [b, to), damage between.
    void Regrid(std::vector<std::pair<std::uint64_t, std::uint64_t>> grids, std::uint64_t b, std::uint64_t to,
                std::int64_t ring);
    // The chain goes on behind headers a sector took (`gap`, of LostHeader), from pos_.
    void LostWith(const Whole::Gap& gap);
    void Cut(std::uint64_t at, const BlockHead& head);
    std::uint64_t NextTrusted(std::uint64_t from);
    // Whether the file header at `at` begins a recording joined behind this
    // one, not the first cluster of another recording put over one of this
    // file's: a header at a cluster's start whose chain breaks at that
    // cluster's edge is the latter (a recording joined runs on past it).
    bool JoinedBehind(std::uint64_t at);
    // Whether the sound block at `at` keeps its length, a header lost behind it, the next trusted at `to`:
    // the bytes between on the grid of `to`, its stream whole, or its records holding their grid to its end.
    bool Holds(std::uint64_t at, const BlockHead& head, std::uint64_t to);
    // Whether most of the first records at `data` have a frame's shape.
    bool Shaped(std::uint64_t data, std::uint64_t length);
    // The records on the grid from `from` (back from `to` when `back`) that
    // have a frame's shape, up to the first that has none; the record at
    // `oldest` is a ring's oldest, whose time goes back as written; where
    // none is known, a ring of `ring` records (more than one) may go back
    // once in so many.
    std::uint64_t Run(std::uint64_t from, std::uint64_t to, bool back, std::uint64_t oldest = ~0ull, std::uint64_t ring = 0);
    // Whether the records [data, end) of a block, its ring from `ring`,
    // hold across the cluster edges among them where a quiet bus paused
    // (`clockSet`: its clock set back once among them).
    bool QuietAcross(std::uint64_t data, std::uint64_t end, std::int64_t ring, bool clockSet = false);
    // The records of a ring whose header is lost: its length as the blocks read.
    std::uint64_t UnknownRing() const;
    // Where the records of the grid from `a` give way to those of the grid
    // ending at `b`, somewhere in [lo, hi]: the most records going on in
    // time before and after it (`latest`, when asked: the last place of as many).
    std::uint64_t Split(std::uint64_t a, std::uint64_t b, std::uint64_t lo, std::uint64_t hi, std::uint64_t* latest = nullptr);
    Edge EdgeAt(std::uint64_t at, std::uint64_t to);
    // Whether a sector of the card begins inside the bytes [from, to).
    bool SectorIn(std::uint64_t from, std::uint64_t to) const;
    std::uint32_t KindOf(std::uint64_t at, std::uint64_t to, std::uint32_t otherwise);
    // The blocks of a chain from `at` up to `to`, each laid as Block lays it.
    void Chain(std::uint64_t at, std::uint64_t to);
    void Block(std::uint64_t at, const BlockHead& head);
    void Records(std::uint64_t from, std::uint64_t to, std::int64_t ring, bool counted, Edge before, Edge after);
    void Damage(std::uint64_t at, std::uint64_t length, std::uint32_t kind, std::uint32_t lost);

    CardFile& file_;
    std::deque<Span> spans_;
    std::deque<Span> past_;  // those handed out that records still to come may be judged with
    std::uint64_t judged_ = 0;  // damage before this payload offset was judged
    std::uint64_t pos_ = 0;
    std::uint64_t reached_ = 0;
    std::uint32_t number_ = 1;
    std::uint32_t start_ = 0;
    std::uint64_t largest_ = 0;  // the most a block read held
    std::uint64_t largestRecords_ = 0;  // the most records a block read held, inflated
    std::uint64_t searchFrom_ = 0;  // where the search for a header behind a lost one begins
    bool ended_ = false;
    bool plain_ = false;
    std::uint64_t plainTo_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> holes_;
    std::vector<Whole::Gap> gaps_;
    Whole::Gap lostBehind_;  // judged: the headers lost behind the last block read, the chain behind them (to 0: none)
    std::uint64_t headerLast_ = 0;  // HeaderLast: the block the file header names last (0: none)
    bool checked_ = false;
    std::uint16_t version_ = 0;
    // Checked: how far the chain's headers hold ahead of the walk, and the most a block held there.
    std::uint64_t checkedTo_ = 0, largestAhead_ = 0;
    bool plainAhead_ = false;  // the last block checked there stores its records plain
    // Whether the bytes from `at` to the end are zeros behind the chain,
    // not sectors the card lost from among its bytes on.
    bool ZerosBehind(std::uint64_t at);
    // Whether the chain's headers hold from where they were checked up to `to` (their gaps noted).
    bool CheckAhead(std::uint64_t to);
    // The sectors of plain records read, by their key: each a slot of the
    // key's high bits and the sector's place (0: none), open addressed.
    std::vector<std::uint64_t> sectors_;
    std::size_t sectorsHeld_ = 0;
    // Room in sectors_ for `more` sectors.
    void SectorRoom(std::size_t more);
    struct KeyedSector {
        std::uint64_t sector, tag;
        std::size_t slot;
    };
    std::vector<KeyedSector> keyed_;  // (room kept from block to block)
    // Notes the sectors keyed_ holds, their bytes at `data` (payload offset
    // `at`), in the table: false at one whose bytes a sector noted before has.
    bool NoteKeyed(const std::uint8_t* data, std::uint64_t at);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> recent_;
    // Where the chain of blocks from the file's first ends, before any
    // damage: its blocks lie in their place, whatever their times.
    std::uint64_t leadEnd_ = 0;
    bool leadBroken_ = false;
    // Where the first records of the file lie (~0: none found yet).
    std::uint64_t firstRecords_ = ~0ull;
    std::uint64_t blockEnd_ = 0;  // where the last block laid ends
    std::uint64_t trustedFrom_ = ~0ull, trustedAt_ = 0;  // the last search and its answer
};

// What the blocks read tell of those read after: copies, the header's
// count, the records the file holds twice.
class CardTally {
public:
    explicit CardTally(CardFile& file) : file_(file) {}
    // `declared`: the header's length (0 when never written), which counts
    // the payload (`withHeaders`) or the blocks' data only, against `total`
    // counted so in the file; `lastSeconds`: the header's time of its last
    // record, `lastBlock` where it says its last block lies (0 when none).
    void Restart(std::uint64_t declared, std::uint64_t total, bool withHeaders, std::uint32_t lastSeconds,
                 std::uint64_t lastBlock, std::uint64_t firstTime = 0);
    // Whether the block `span` (its stored bytes at `stored`) is a copy of one read before by a copy proof's row: then named.
    bool Copy(const Span& span, const std::uint8_t* stored, std::vector<DTU_DamagedBlock>& damage);
    // The records of `count` at `data` (payload offset `at`) of `span` that
    // are no frames; `sealed`: a checksum vouches for them.
    std::vector<BadRun> Sift(const std::uint8_t* data, std::uint64_t count, std::uint64_t at, bool sealed,
                             std::size_t ringStart, const Span& span);
    // Hears the bus's steps from frame to frame in the `count` records at
    // `data` of `span` (those of every block, inflated ones as much as
    // plain ones, whichever way they are read).
    void Hear(const std::uint8_t* data, std::uint64_t count, std::size_t ringStart, const Span& span);
    // Notes the `count` plain records at payload offset `at`, read as
    // written: those a card's copy found later may repeat.
    void Kept(std::uint64_t at, std::uint64_t count) {
        if (!indexed_) grids_.emplace_back(at, count);
    }
    // Names what the header's count tells before the block `span` is read.
    void Count(const Span& span, std::vector<DTU_DamagedBlock>& damage);
    // At the end of the data, `end` (`clean`: every loss so far counted).
    void End(std::uint64_t end, std::uint32_t number, bool clean, std::vector<DTU_DamagedBlock>& damage);
    // The end cut the file inside the block at `span.at` (its header or its
    // records), the damage `span` names; `alone`: no other damage moved
    // bytes before it. What the header counts beyond that block, in
    // records, where it proves it: named missing, at least.
    void CutEnd(const Span& span, bool alone, std::vector<DTU_DamagedBlock>& damage);
    // The least records `bytes` of whole blocks hold (each at least one
    // record, and at least as many record bytes as it stores; where all are
    // plain, a block header's bytes beside whole records tell how many
    // blocks, but for a cycle); false when no whole blocks fit.
    static bool LeastRecords(std::uint64_t bytes, std::uint32_t blockHeader, std::uint32_t record, bool plain,
                             std::uint64_t* least);

    // Whether the header proves the data ended before the damage `span`,
    // which runs to the file's end (`size`): it counts every byte read
    // before, its last block before the damage. Its bytes were never the recording's.
    bool EndsBefore(const Span& span, std::uint64_t size) const;

private:
    static std::uint64_t Hash(const BlockHead& head, const std::uint8_t* stored);
    bool Equal(std::uint64_t at, const BlockHead& head, const std::uint8_t* stored);
    // The equal bytes of file offsets x and x - d, going on from x (back from x when `back`), at most `limit`.
    std::uint64_t Common(std::uint64_t x, std::uint64_t d, std::uint64_t limit, bool back);
    // Whether the bytes [from, to) (file offsets), equal to those `distance`
    // before, are part of a card's copy: followed byte by byte as far as they
    // go (then in *extent), they begin and end at a sector's edge (2), or
    // one of them does and they run a sector long (1); else 0.
    int CardCopy(std::uint64_t from, std::uint64_t to, std::uint64_t distance, std::pair<std::uint64_t, std::uint64_t>* extent);
    // A card's copy of the file's own bytes over the records [from, to):
    // the bytes it covers and how far before what it copies lies; zeros when none.
    std::array<std::uint64_t, 3> CopyOver(std::uint64_t from, std::uint64_t to);
    // Per record of the `count` at `data` (payload offset `at`), whether a card's copy of the file's own bytes made it (or none).
    std::vector<bool> Repeats(const std::uint8_t* data, std::uint64_t at, std::uint64_t count);
    void Index();

    CardFile& file_;
    BlockTable seen_;  // the blocks read, by the hash of what they store
    std::vector<std::uint32_t> order_;  // those that are no copies, in file order (a payload offset fits 32 bits)
    std::uint64_t declared_ = 0, total_ = 0;
    bool withHeaders_ = false;
    std::uint32_t lastSeconds_ = 0;  // the header's time of its last record (0: none)
    std::uint64_t firstTime_ = 0;    // the second the file's first record lies in begins (a record's time; 0: none)
    std::uint64_t lastBlock_ = 0, lastAt_ = 0;  // where the header says its last block lies, where the last read does
    std::uint64_t counted_ = 0;  // what the blocks read hold, as the header counts
    bool packed_ = false;        // a compressed block was read
    bool regridded_ = false;     // records were read on a grid found after damage
    // The run of blocks that repeat earlier ones the last repeat began
    // (from behind it to its last block), and the block behind the run.
    std::uint64_t runFrom_ = 0, runLast_ = 0, runAfter_ = 0;
    bool stale_ = false;
    // The copies proven: whether the blocks around them go on in time (a
    // copy put in) or leave a gap (it took a block's place), when both are told.
    struct CopySeen {
        std::uint64_t at, bytes;
        std::uint32_t number;
        std::size_t before;  // the block before it, in order_
        bool told, gap;
    };
    std::vector<CopySeen> copies_;
    std::uint64_t busStep_ = 0, busLast_ = 0;  // the bus's largest step forward between frames, its last frame's time
    // The bus's quiet: the second largest step forward heard, of any length
    // (a bus that falls quiet does so again and again; a clock set forward
    // steps once), and the largest.
    std::uint64_t busQuiet_ = 0, busQuietMost_ = 0;
    std::uint32_t busOf_ = 0;                  // of the recording (Span::start)
    // The bus's last steps forward heard (a ring): its own quiet where a
    // block's records are too few to tell it.
    std::array<std::uint64_t, 8 * Card::kQuietSteps> busSteps_{};
    std::size_t busHeard_ = 0;
    std::uint64_t carry_ = 0;  // where the records a card's copy ran over end: it may go on behind
    std::uint64_t compared_ = 0;  // bytes the search for a copy compared at an edge
    // The plain records read, by the hash of their bytes once a time went back.
    bool indexed_ = false;
    std::uint64_t newest_ = 0;  // the newest time of the clock's heard
    // The last record of a frame's shape (its time) and whether its time was heard.
    bool shaped_ = false, lastHeard_ = false;
    std::uint64_t lastShaped_ = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> grids_;
    RecordIndex records_;
    // A block's records that are no frames, and what they were sifted by
    // (room kept from block to block).
    std::vector<bool> notFrames_, sifted_;
};

// The damage a file's reads came across, in file order: each range once,
// zeros and records that are no frames side by side one range, nothing past
// a read the card refused, every count as its kind allows.
class DamageList {
public:
    void Clear() { items_.clear(); }
    // `d`, its offset a payload offset of a file whose header takes `headerSize` bytes.
    void Note(DTU_DamagedBlock d, std::uint32_t headerSize, const std::string& path);
    // The card refused to read from file offset `at` on: an end met there is none.
    void Refused(std::uint64_t at, std::uint32_t number, std::uint64_t fileSize, const std::string& path);
    // `d` (file offsets) before every range named: what the file header tells of the file.
    void NoteFirst(DTU_DamagedBlock d, const std::string& path);
    bool Get(std::uint32_t index, DTU_DamagedBlock* out) const;
    std::uint32_t Count() const { return static_cast<std::uint32_t>(items_.size()); }
    // A count of blocks missing behind a block the end cut is its own:
    // the least it lost grows to it. False when no such block was named.
    bool RaiseCut(const DTU_DamagedBlock& missing);
    // The least a block the end cut lost grows to `missing`'s (the header's
    // count beyond it): false when no such block was named.
    bool CountCut(const DTU_DamagedBlock& missing);
    // The first range named, of kind `from`, is of kind `to`; zeros right
    // behind a file header that is named so run on from it, one range.
    void Retitle(std::uint32_t from, std::uint32_t to);
    // Whether every range named before the last is of `kind`.
    bool OnlyBefore(std::uint32_t kind) const;
    // Whether every loss named has a number.
    bool Counted() const;
    bool Any(std::uint32_t kind) const;
    // The file header counts `items` records, `held` of them read: those
    // neither read nor named lost were lost with the block the end cut, or
    // are named `missing` (its count set here, a file offset).
    void HeaderCount(std::uint64_t items, std::uint64_t held, DTU_DamagedBlock missing);

private:
    std::vector<DTU_DamagedBlock> items_;
};

}  // namespace recstore
