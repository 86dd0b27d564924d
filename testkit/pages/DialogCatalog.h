#pragma once
// Every dialog of the program, built the way its opener builds it, for the
// checks that hold for every dialog (fits the screen or scrolls, texts fit,
// controls do not overlap) and for the pictures of scripts/page-shots.sh.
//
//   testkit::PageHarness h(entry.model);   // the model the dialog is opened for
//   auto dialog = entry.make(nullptr);     // built, not yet shown
//
// A dialog added to the program gets one line here.
#include "app/kit/BaseDlg.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace testkit {

struct DialogEntry {
    std::string group;  // shell, channel, filter, send, trigger, record, storage, io, network, device, convert, signals
    std::string name;   // the class, and the variant when one class has several
    int model;          // the device model that is current when it opens
    std::function<std::unique_ptr<CBaseDlg>(QWidget* parent)> make;
};

const std::vector<DialogEntry>& DialogCatalog();

// Names the entry in test output.
void PrintTo(const DialogEntry& entry, std::ostream* os);

}  // namespace testkit
