#pragma once
// The user's road through a window by the keyboard, touching nothing: from
// its first field, Tab until the focus comes round again, so that every field
// it reaches is entered and left as Tab enters and leaves it; then the same on
// every other tab of its tab widgets (a click on the tab first). The window is
// made the active one for the road; the focus leaves the last field at its end.
//   const testkit::FocusRoad road = testkit::TabThroughEveryField(&page);
//   EXPECT_EQ(h.SavedDocument(), untouched);
#include <string>
#include <vector>

class QWidget;

namespace testkit {

struct FocusRoad {
    // The fields entered, in order, by the ids of their control and its parts ("1775/field0").
    std::vector<std::string> entered;
    // Fields where Tab stayed (a list that moves its current item, a text box
    // that types the tab): the road went on to the next field by itself.
    std::vector<std::string> keptTab;
};

FocusRoad TabThroughEveryField(QWidget* window);

}  // namespace testkit
