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

}  // namespace testkit
