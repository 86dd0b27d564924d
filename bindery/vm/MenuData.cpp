/*
 * Builds, copies and releases trees of reference-counted menu entries, each parent holding one
 * reference per child, and hands out process-wide counter ids for chart series.
 */
#include "bindery/vm/MenuData.h"

#include "platform/NumText.h"

namespace vm {

MenuData::MenuData() : separator(0) {}

MenuData::~MenuData() { Clear(); }

void MenuData::Clear() {
    // The list is emptied before the first Unref, so a child's destructor that reaches back here
    // finds no half-released entries.
    std::vector<MenuData*> old;
    old.swap(childs);
    for (MenuData* c : old)
        if (c) c->Unref();
}

bool MenuData::Remove(unsigned int index) {
    if (index >= childs.size()) return false;
    MenuData* c = childs[index];
    childs.erase(childs.begin() + index);
    if (c) c->Unref();
    return true;
}

void MenuData::Clone(const MenuData& source) {
    if (&source == this) return;
    // A copy of the children first: the source may hang below this entry.
    std::vector<MenuData*> from = source.childs;
    for (MenuData* c : from)
        if (c) c->Ref();
    // Clear() may destroy source itself when it hangs below this entry, so its fields are saved
    // first.
    std::string t = source.text, cmd = source.command, arg = source.commandArg, ic = source.icon;
    int sep = source.separator;
    Clear();
    text = t;
    command = cmd;
    commandArg = arg;
    icon = ic;
    separator = sep;
    for (MenuData* c : from) {
        if (!c) continue;
        MenuData* copy = new MenuData();
        copy->Clone(*c);
        // The creation reference passes to the list.
        childs.push_back(copy);
    }
    for (MenuData* c : from)
        if (c) c->Unref();
}

std::string ChartSeries::GenerateID() {
    static unsigned long long counter = 0;
    return plat::Format("%llu", counter++);
}

DataSample::~DataSample() {}
XYSample::~XYSample() {}
KeyValueSample::~KeyValueSample() {}

}  // namespace vm
