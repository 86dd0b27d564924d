#pragma once
// The menu of a menu container: a tree of items whose first level are the
// container's buttons. Each item's kind decides what its button shows and
// what selecting it does.
#include <map>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"

struct BINDERY_API MenuContainerItemIcon {
    std::string disabledImage;
    std::string extraImage;
    std::string selectedImage;
    std::string normalImage;

    bool operator==(const MenuContainerItemIcon& other) const {
        return disabledImage == other.disabledImage && extraImage == other.extraImage &&
               selectedImage == other.selectedImage && normalImage == other.normalImage;
    }
};

class BINDERY_API MenuContainerItem : public base::NoneClonable, public base::RefObj<MenuContainerItem> {
public:
    enum Kind {
        KIND_USER_DLG = 0,
        KIND_SWITCH = 1,
        KIND_ICON_SWITCH = 2,
        KIND_COMMAND = 3,
        KIND_EDIT = 4,
        KIND_BLANK = 5,
        KIND_TEXT_DLG = 6,
        KIND_ICON_DLG = 7,
    };

    explicit MenuContainerItem(Kind kind);
    ~MenuContainerItem() override;

    // Each builder appends a new child (owned by this item) and returns it.
    MenuContainerItem* AddUserDlg(const std::string& text, const std::string& action, const std::string& image);
    MenuContainerItem* AddSwitch(const std::string& text, const std::string& image, const std::string& offImage,
                                 const std::string& prop);
    MenuContainerItem* AddSwitch(const std::string& text, const std::vector<MenuContainerItemIcon>& icons,
                                 const std::string& prop);
    MenuContainerItem* AddCommand(const std::string& text, const std::string& action, const std::string& args,
                                  const std::string& image);
    MenuContainerItem* AddEdit(const std::string& text, const std::string& prop, const std::string& action);
    void AddBlank();
    // columns is held to 1..5.
    MenuContainerItem* AddTextDlg(const std::string& text, const std::vector<std::string>& texts,
                                  const std::string& prop, int columns);
    // rows is held to 1..10.
    MenuContainerItem* AddIconDlg(const std::string& text, const std::vector<MenuContainerItemIcon>& icons,
                                  const std::string& prop, int rows);
    // Takes over the caller's reference.
    void Add(MenuContainerItem* item);

    const std::vector<MenuContainerItem*>& GetChilds() const { return childs; }
    // False, changing nothing, for an index past the children.
    bool Remove(unsigned index);
    void ClearChilds();
    // Kinds that open something show a small arrow.
    bool NeedArrow() const;
    // Same fields and, in order, the same children.
    bool IsSame(const MenuContainerItem* other) const;
    // This item becomes a deep copy of source.
    void Clone(const MenuContainerItem* source);

    Kind kind;
    std::string text;
    std::string image;
    std::string offImage;
    std::string prop;
    std::string action;
    std::string args;
    std::map<std::string, std::string> options;
    std::vector<MenuContainerItemIcon> icons;
    int iconRows;
    std::vector<std::string> texts;
    int textColumns;
    std::vector<MenuContainerItem*> childs;  // one reference held per child

private:
    MenuContainerItem* Append(Kind kind);
};
