// The library's one entry: the conversion manager logstudio keeps until it exits.
#include "recfiles/framexport/FrameXport.h"
#include "recfiles/framexport/FrameXportMgr.h"

#include <new>

extern "C" FRAMEXPORT_API IFrameXport* GetTransInstance() {
    try {
        return new framexport::CFrameXportMgr();
    } catch (...) {
        return nullptr;
    }
}
