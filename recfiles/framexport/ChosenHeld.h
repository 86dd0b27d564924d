#pragma once
// What a run was asked to put in its outputs besides the frames of its
// sources, where the outputs hold none of it: signals chosen for a MAT
// export, by their message; identifiers of the CSV formats by identifier and
// of decoded signals, by their channel. A run whose outputs lack any of it is
// no plain success, however well everything on the way went.
#include <cstdint>
#include <string>
#include <vector>

namespace framexport {

struct ChosenHeld {
    // A message of chosen signals, and those of them no output holds a sample of.
    struct Message {
        std::string name;                 // legacy code-page bytes, as the DBC file has it
        std::vector<std::string> absent;  // in name order
        bool known = true;                // a loaded DBC file has the message
        bool came = false;                // a frame of it came on the bus
    };
    // The identifiers of a channel (bit 31 marks an extended one) that were
    // asked for: those that never came on the bus, and those that came but
    // that no output row holds.
    struct Channel {
        int channel = 0;
        std::vector<std::uint32_t> neverCame;
        std::vector<std::uint32_t> inNoRow;
    };
    std::vector<Message> messages;
    std::vector<Channel> channels;

    bool Missing() const { return !messages.empty() || !channels.empty(); }
};

}  // namespace framexport
