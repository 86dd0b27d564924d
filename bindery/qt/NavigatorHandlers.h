#pragma once
// The navigator's built-in request kinds, answered with modal Qt dialogs:
// message boxes, a self-closing notice, input dialogs and pickers. One
// instance of each registers itself under its kind's name while the library
// loads.
#include <QString>

#include "bindery/base/Export.h"
#include "bindery/vm/Navigator.h"

namespace vm {

#define BINDERY_NAVIGATOR_HANDLER(Name)                       \
    class BINDERY_API Name : public NavigatorHandler {        \
    public:                                                   \
        Name();                                               \
        ~Name() override;                                     \
        bool OnRequest(NavigatorRequest* request) override;   \
    };

// "toast": a notice without title or icon that closes itself after "timeout" ms.
BINDERY_NAVIGATOR_HANDLER(ToastHandler)
// "info", "warn": an information or warning box with OK; always true.
BINDERY_NAVIGATOR_HANDLER(InfoHandler)
BINDERY_NAVIGATOR_HANDLER(WarnHandler)
// "confirm": Yes and No; true for Yes.
BINDERY_NAVIGATOR_HANDLER(ConfirmHandler)
// "pick_dir": a folder; true when one was chosen.
BINDERY_NAVIGATOR_HANDLER(PickDirHandler)
// "pick_file": a file to open or save, or with "pick_files" several files to
// open, answered as a path list (MakePathList); true when something was chosen.
BINDERY_NAVIGATOR_HANDLER(PickFileHandler)
// "pick_color": "#rrggbb"; a cancelled pick answers empty text and false.
BINDERY_NAVIGATOR_HANDLER(PickColorHandler)
// "input_text", "input_int", "input_float": the entered value, also after a
// cancel; true when accepted.
BINDERY_NAVIGATOR_HANDLER(InputTextHandler)
BINDERY_NAVIGATOR_HANDLER(InputIntHandler)
BINDERY_NAVIGATOR_HANDLER(InputFloatHandler)

#undef BINDERY_NAVIGATOR_HANDLER

// The folder the pickers start in when a request names none.
BINDERY_API QString LastPickFolder();

}  // namespace vm
