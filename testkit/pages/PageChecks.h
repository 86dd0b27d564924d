#pragma once
// Checks of a shown page or dialog that hold for every one of them, in each
// language: texts that fit their controls, controls that do not overlap,
// bound texts that are not empty. Each returns what is wrong, as lines for
// the failure message (empty: all is well).
#include <QWidget>

#include <string>
#include <vector>

class CCtrlHost;

namespace testkit {

// Labels, buttons, check boxes and group titles whose text is wider than the control.
std::vector<std::string> ClippedTexts(const QWidget* root);
// Pairs of visible controls that overlap (neither holding the other).
std::vector<std::string> OverlappingControls(const QWidget* root);
// Bound texts that are empty in the current language.
std::vector<std::string> EmptyBoundTexts(const CCtrlHost& host);
// A dialog shown as the user sees it (at least its size hint): clipped texts,
// overlapping controls, empty bound texts and, in English, Chinese texts.
std::vector<std::string> DialogLookProblems(QWidget* dialog, const CCtrlHost& host, bool english);

// The room a window gets on a laptop screen of 1366x768 with a task bar: the
// screen less the task bar, the window's frame and its title bar.
QSize LaptopWindowRoom();
// A window (page or dialog) whose own size is larger than room and that has
// no scroll host to scroll it in: squeezed or cut on that screen. Empty when
// it fits or scrolls.
std::vector<std::string> UnscrolledOverflow(const QWidget* window, QSize room);
// A window that scrolls its controls on a side where the screen it is on
// (less the window's frame) would give it room to show them all: a window
// that could have been wide or tall enough; and a list that scrolls its
// columns sideways in such a window. Empty when it has all it needs, or when
// it is as large on that side as the screen allows.
std::vector<std::string> ScrolledWithRoomToSpare(const QWidget* window);
// A window that reaches beyond the screen it is on (less the window's frame).
std::vector<std::string> BeyondTheScreen(const QWidget* window);
// Waits (bounded) until the window system has given a shown window the size it
// asked for and its controls are laid out in it. False when it never came.
bool SettleWindow(const QWidget* window);
// What is wrong with a shown window on the screen it is on: a scroll a larger
// window would have spared, a window beyond the screen, texts cut, controls
// over each other, and in English, Chinese texts.
std::vector<std::string> ShownWindowProblems(const QWidget* window, bool english);

}  // namespace testkit
