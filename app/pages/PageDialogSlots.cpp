/*
 * Keeps one set of dialog slots, made on the first call.
 */
#include "app/pages/PageDialogSlots.h"

CPageDialogs& GetPageDialogs() {
    static CPageDialogs slots;
    return slots;
}
