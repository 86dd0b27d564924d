/*
 * Builds and owns a tree of menu entries. The Add methods that describe an entry create a child of
 * the matching kind through Append and fill in the fields that kind needs. A parent holds one
 * reference to each child and gives it up in Remove, in ClearChilds or on destruction. Clone
 * copies a whole subtree and IsSame compares two of them, so a new data field has to be added to
 * both.
 */
#include "bindery/qt/MenuContainerItem.h"

#include <algorithm>

namespace {
int Clamp(int v, int low, int high) { return std::min(std::max(v, low), high); }
}  // namespace

// Starting from one row and one column keeps the grid counts valid for kinds that do not set them.
MenuContainerItem::MenuContainerItem(Kind k) : kind(k), iconRows(1), textColumns(1) {}

MenuContainerItem::~MenuContainerItem() { ClearChilds(); }

// The list keeps the reference the child was created with. The returned pointer is borrowed, so a
// caller that keeps it past the child's removal must take its own.
MenuContainerItem* MenuContainerItem::Append(Kind k) {
    MenuContainerItem* child = new MenuContainerItem(k);
    childs.push_back(child);
    return child;
}

MenuContainerItem* MenuContainerItem::AddUserDlg(const std::string& t, const std::string& a, const std::string& img) {
    MenuContainerItem* c = Append(KIND_USER_DLG);
    c->text = t;
    c->action = a;
    c->image = img;
    return c;
}

MenuContainerItem* MenuContainerItem::AddSwitch(const std::string& t, const std::string& img, const std::string& off,
                                                const std::string& p) {
    MenuContainerItem* c = Append(KIND_SWITCH);
    c->text = t;
    c->image = img;
    c->offImage = off;
    c->prop = p;
    return c;
}

MenuContainerItem* MenuContainerItem::AddSwitch(const std::string& t, const std::vector<MenuContainerItemIcon>& ic,
                                                const std::string& p) {
    MenuContainerItem* c = Append(KIND_ICON_SWITCH);
    c->text = t;
    c->icons = ic;
    c->prop = p;
    return c;
}

MenuContainerItem* MenuContainerItem::AddCommand(const std::string& t, const std::string& a, const std::string& ar,
                                                 const std::string& img) {
    MenuContainerItem* c = Append(KIND_COMMAND);
    c->text = t;
    c->action = a;
    c->args = ar;
    c->image = img;
    return c;
}

MenuContainerItem* MenuContainerItem::AddEdit(const std::string& t, const std::string& p, const std::string& a) {
    MenuContainerItem* c = Append(KIND_EDIT);
    c->text = t;
    c->prop = p;
    c->action = a;
    return c;
}

void MenuContainerItem::AddBlank() { Append(KIND_BLANK); }

MenuContainerItem* MenuContainerItem::AddTextDlg(const std::string& t, const std::vector<std::string>& tx,
                                                 const std::string& p, int columns) {
    MenuContainerItem* c = Append(KIND_TEXT_DLG);
    c->text = t;
    c->texts = tx;
    c->prop = p;
    // Brings the count into range: 0 becomes 1 and 9 becomes 5.
    c->textColumns = Clamp(columns, 1, 5);
    return c;
}

MenuContainerItem* MenuContainerItem::AddIconDlg(const std::string& t, const std::vector<MenuContainerItemIcon>& ic,
                                                 const std::string& p, int rows) {
    MenuContainerItem* c = Append(KIND_ICON_DLG);
    c->text = t;
    c->icons = ic;
    c->prop = p;
    c->iconRows = Clamp(rows, 1, 10);
    return c;
}

// Takes over the caller's reference, since none is added here but Remove and ClearChilds release
// one. A caller that goes on using the item must take another first.
void MenuContainerItem::Add(MenuContainerItem* item) {
    if (item) childs.push_back(item);
}

bool MenuContainerItem::Remove(unsigned index) {
    if (index >= childs.size()) return false;
    MenuContainerItem* child = childs[index];
    // Erased before the release, so the list does not hold a pointer to a child that is already
    // gone.
    childs.erase(childs.begin() + index);
    child->Unref();
    return true;
}

void MenuContainerItem::ClearChilds() {
    std::vector<MenuContainerItem*> old;
    // Children are released from a local list, so code running during a release sees this item
    // already empty.
    old.swap(childs);
    for (MenuContainerItem* c : old)
        if (c) c->Unref();
}

bool MenuContainerItem::NeedArrow() const {
    return kind == KIND_USER_DLG || kind == KIND_TEXT_DLG || kind == KIND_ICON_DLG;
}

// Compares by value and recursively. Order counts: the same children in another sequence make the
// items different.
bool MenuContainerItem::IsSame(const MenuContainerItem* o) const {
    if (!o) return false;
    if (o == this) return true;
    if (kind != o->kind || text != o->text || image != o->image || offImage != o->offImage || prop != o->prop ||
        action != o->action || args != o->args || options != o->options || icons != o->icons || texts != o->texts ||
        textColumns != o->textColumns || iconRows != o->iconRows || childs.size() != o->childs.size())
        return false;
    for (size_t i = 0; i < childs.size(); ++i) {
        if (!childs[i] || !o->childs[i]) {
            // If one of the two is null, they match only when both are.
            if (childs[i] != o->childs[i]) return false;
            continue;
        }
        if (!childs[i]->IsSame(o->childs[i])) return false;
    }
    return true;
}

void MenuContainerItem::Clone(const MenuContainerItem* source) {
    // Cloning an item into itself would release its children before they could be copied.
    if (!source || source == this) return;
    // Hold the source: it may be one of the children released below.
    const_cast<MenuContainerItem*>(source)->Ref();
    ClearChilds();
    kind = source->kind;
    text = source->text;
    image = source->image;
    offImage = source->offImage;
    prop = source->prop;
    action = source->action;
    args = source->args;
    options = source->options;
    icons = source->icons;
    iconRows = source->iconRows;
    texts = source->texts;
    textColumns = source->textColumns;
    for (const MenuContainerItem* c : source->childs) {
        if (!c) continue;
        MenuContainerItem* copy = new MenuContainerItem(c->kind);
        // Recursion gives each copy its own descendants, so later changes to the source's tree do
        // not show in the clone.
        copy->Clone(c);
        childs.push_back(copy);
    }
    // Comes last because it may destroy the source when that was a child released above.
    const_cast<MenuContainerItem*>(source)->Unref();
}
