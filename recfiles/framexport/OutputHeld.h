#pragma once
// What an output file of a run holds of the source files: for each source
// whose frames it took, one range of them. A run that did not get through
// names each source by what the files it kept hold of it, not by how far the
// source was read: a source read whole whose output went is not converted.
#include <cstdint>
#include <vector>

namespace framexport {

// Frames of one source in one output: frame numbers count every frame the
// reading of the source gave, from 0; `frames` of them, between `first` and
// `last`, went to this output (the others of the range to other slots).
struct SourceSpan {
    std::uint32_t source = 0;  // the source's place in the run
    // The reading of the source ended before the source did (the card
    // refused a read) while this output still took its frames: the output
    // lacks the rest of them.
    bool cutShort = false;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::uint64_t frames = 0;
};

// How an output file ended: still open, closed whole, kept without all the
// run would have put in it (a Stop, its source cut short), kept though a
// write to it failed (what it holds of its spans is not known), or removed.
enum class OutputEnd : std::uint8_t { Open, Whole, Incomplete, Cut, Removed };

struct OutputHeld {
    OutputEnd end = OutputEnd::Open;
    bool cutShort = false;  // a span of a source cut short
    std::vector<SourceSpan> spans;
};

// What the outputs a run kept hold of one source, summed over its spans.
struct SourceHeld {
    std::uint64_t placed = 0;  // frames put into any output, kept or not
    std::uint64_t kept = 0;    // of those, in outputs kept with what they took
    bool cutKept = false;      // some in an output kept though a write to it failed
};

}  // namespace framexport
