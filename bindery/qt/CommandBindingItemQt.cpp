/*
 * Frees or borrows an item's rule and pop-up menu: assignment releases what the target owns, then
 * shares the other item's pointers without owning them.
 */
#include "bindery/qt/CommandBindingItemQt.h"

#include "bindery/qt/PopMenuSupport.h"

namespace vm {

CommandBindingItemQt& CommandBindingItemQt::operator=(const CommandBindingItemQt& other) {
    // Without this exit, Release would clear the very pointers to be copied.
    if (this == &other) return *this;
    Release();
    CommandBindingItem<QObject>::operator=(other);
    pop_menu = other.pop_menu;
    return *this;
}

CommandBindingItemQt::~CommandBindingItemQt() { Release(); }

void CommandBindingItemQt::Release() {
    if (owned) {
        delete pop_menu;
        if (rule) rule->Unref();
    }
    pop_menu = nullptr;
    rule = nullptr;
    owned = false;
}

}  // namespace vm
