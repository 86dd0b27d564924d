/*
 * Measures the widgets of a shown window and tells what looks wrong as lines of text.
 * CollectControls turns the widget tree into a flat list of controls, which ClippedTexts and
 * OverlappingControls measure; ShownWindowProblems and DialogLookProblems run these together with
 * other checks and join the lines. The checks read sizes and visibility as they are at the call,
 * so a window has to be shown and laid out first: SettleWindow waits for that, while
 * DialogLookProblems sizes and shows its dialog itself. Nothing is remembered between calls.
 */
#include "testkit/pages/PageChecks.h"

#include "app/kit/CtrlHost.h"
#include "app/kit/ScrollHost.h"
#include "testkit/pages/TextChecks.h"
#include "testkit/Wait.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTextEdit>

namespace testkit {

namespace {

std::string SizeText(QSize s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }

std::string Name(const QWidget* w) {
    return w->metaObject()->className() + std::string(" ") + w->objectName().toStdString();
}

// Controls the user sees as one thing; their insides are not looked at.
bool IsControl(const QWidget* w) {
    // The casts match derived classes too, so a check box counts as a QAbstractButton. Group
    // boxes, tab widgets and plain scroll areas are left out on purpose of the walk:
    // CollectControls goes on into them.
    return qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QProgressBar*>(w) ||
           qobject_cast<const QTabBar*>(w);
}

void CollectControls(const QWidget* w, std::vector<const QWidget*>& out) {
    for (const QObject* o : w->children()) {
        const auto* child = qobject_cast<const QWidget*>(o);
        // A widget on a tab that is not the current one is not visible, so only the shown tab is
        // measured. A child that is a window of its own has its own place on the screen and shares
        // no layout with this one.
        if (!child || !child->isVisible() || child->isWindow()) continue;
        // A scroll area's bars lie over whatever of its content is scrolled away.
        if (qobject_cast<const QScrollBar*>(child)) continue;
        // The walk stops at a control, so no collected control holds another; otherwise an
        // editable combo box would overlap its own line edit.
        if (IsControl(child)) out.push_back(child);
        else CollectControls(child, out);
    }
}

}  // namespace

std::vector<std::string> ClippedTexts(const QWidget* root) {
    std::vector<std::string> clipped;
    std::vector<const QWidget*> controls;
    CollectControls(root, controls);
    // Group boxes are looked up apart, since CollectControls passes through them without
    // collecting them.
    for (const QGroupBox* g : root->findChildren<const QGroupBox*>()) {
        if (!g->isVisible() || g->title().isEmpty()) continue;
        // The 16 pixels are room beside the title: a title 100 pixels wide needs a box of at least
        // 116.
        const int need = g->fontMetrics().horizontalAdvance(g->title()) + 16;
        if (g->width() < need) clipped.push_back(Name(g) + ": \"" + g->title().toStdString() + "\"");
    }
    for (const QWidget* w : controls) {
        if (auto* combo = qobject_cast<const QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(combo);
            // initFrom takes over only what every widget has, such as the rectangle and the state;
            // the style needs to know about editable as well to place the edit field.
            opt.editable = combo->isEditable();
            const int room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo).width();
            // Each item is measured, not just the current one, because the user may choose any of
            // them.
            for (int i = 0; i < combo->count(); ++i)
                if (combo->fontMetrics().horizontalAdvance(combo->itemText(i)) > room)
                    clipped.push_back(Name(w) + ": item \"" + combo->itemText(i).toStdString() + "\" " +
                                      std::to_string(room) + "<" +
                                      std::to_string(combo->fontMetrics().horizontalAdvance(combo->itemText(i))));
            continue;
        }
        QString text;
        bool wraps = false;
        if (auto* l = qobject_cast<const QLabel*>(w)) {
            text = l->text();
            wraps = l->wordWrap();
        } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
            text = b->text();
        } else {
            continue;
        }
        if (text.isEmpty()) continue;
        // A wrapping label may be narrower than its preferred width, so only its height is held
        // against the minimum hint. Other texts must have both: a button 90 wide with a hint of
        // 100 is reported.
        const QSize need = wraps ? w->minimumSizeHint() : w->sizeHint();
        if ((!wraps && w->width() < need.width()) || w->height() < w->minimumSizeHint().height())
            clipped.push_back(Name(w) + ": \"" + text.toStdString() + "\" " + std::to_string(w->width()) + "<" +
                              std::to_string(need.width()));
    }
    return clipped;
}

std::vector<std::string> OverlappingControls(const QWidget* root) {
    std::vector<const QWidget*> controls;
    CollectControls(root, controls);
    std::vector<std::string> out;
    std::vector<QRect> rects;
    // The part that can be seen: a control scrolled out of its scroll area's
    // view lies under whatever is beside that view, unseen.
    for (const QWidget* w : controls)
        rects.push_back(w->visibleRegion().boundingRect().translated(w->mapTo(root, QPoint(0, 0))));
    // rects[i] belongs to controls[i], and j starts after i so that a pair is told once.
    // Neighbours that only touch do not count: one covering x 0 to 99 and one starting at 100
    // intersect in width 0. A control scrolled wholly out of view has an empty rectangle and
    // overlaps nothing.
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j) {
            const QRect both = rects[i].intersected(rects[j]);
            if (both.width() > 0 && both.height() > 0)
                out.push_back(Name(controls[i]) + " overlaps " + Name(controls[j]));
        }
    return out;
}

std::vector<std::string> EmptyBoundTexts(const CCtrlHost& host) {
    std::vector<std::string> empty;
    for (const auto& [object, id] : host.BoundTexts().Bound()) {
        QString text;
        // The plain QWidget case must come last: buttons, labels and group boxes are widgets too
        // and would be asked for a window title instead of their text.
        if (auto* b = qobject_cast<QAbstractButton*>(object)) text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(object)) text = l->text();
        else if (auto* g = qobject_cast<QGroupBox*>(object)) text = g->title();
        else if (auto* a = qobject_cast<QAction*>(object)) text = a->text();
        else if (auto* w = qobject_cast<QWidget*>(object)) text = w->windowTitle();
        // A text of blanks only counts as empty.
        if (text.trimmed().isEmpty())
            empty.push_back("text " + std::to_string(id) + " of " + object->objectName().toStdString());
    }
    return empty;
}

QSize LaptopWindowRoom() {
    constexpr int kTaskBar = 40;
    constexpr QSize kFrame(16, 48);  // borders and title bar
    // Comes to 1350x680: 1366 - 16 wide, 768 - 40 - 48 high.
    return QSize(1366, 768 - kTaskBar) - kFrame;
}

std::vector<std::string> UnscrolledOverflow(const QWidget* window, QSize room) {
    // One scroll host at any depth below the window is enough to pass it.
    if (window->findChild<const CScrollHost*>()) return {};
    // Takes the larger of both hints on each side: 1400x500 and 1000x700 give 1400x700.
    const QSize want = window->sizeHint().expandedTo(window->minimumSizeHint());
    if (want.width() <= room.width() && want.height() <= room.height()) return {};
    return {Name(window) + " needs " + SizeText(want) + " on a screen that has " + SizeText(room) +
            " and does not scroll"};
}

std::vector<std::string> ScrolledWithRoomToSpare(const QWidget* window) {
    std::vector<std::string> out;
    const QSize room = CScrollHost::ScreenRoom(window);
    for (const CScrollHost* host : window->findChildren<const CScrollHost*>()) {
        if (!host->isVisible() || !host->Body()) continue;
        // Compares the window's size, not the view's, because room is the size a window may have.
        // With a room 1350 wide, a sideways bar is reported in a window of 1000 but accepted in
        // one of 1350.
        const auto side = [&](const QScrollBar* bar, int now, int free, const char* what) {
            if (bar->isVisible() && now < free)
                out.push_back(Name(window) + " scrolls " + what + " at " + SizeText(window->size()) + " (its controls, " +
                              SizeText(host->Body()->size()) + ", in a view of " + SizeText(host->viewport()->size()) +
                              ") on a screen that has " + SizeText(room));
        };
        side(host->horizontalScrollBar(), window->width(), room.width(), "sideways");
        side(host->verticalScrollBar(), window->height(), room.height(), "up and down");
    }
    // Lists are judged by width alone; a window already as wide as the screen allows could not
    // spare them the scroll.
    if (window->width() >= room.width()) return out;
    for (const QAbstractItemView* list : window->findChildren<const QAbstractItemView*>())
        if (list->isVisible() && list->horizontalScrollBar()->isVisible())
            out.push_back(Name(list) + " scrolls its columns sideways in a window of " + SizeText(window->size()) +
                          " on a screen that has " + SizeText(room));
    return out;
}

std::vector<std::string> BeyondTheScreen(const QWidget* window) {
    const QScreen* screen = window->screen();
    if (!screen) return {};
    const QSize room = CScrollHost::ScreenRoom(window);
    const QRect area = screen->availableGeometry();
    const QRect at = window->geometry();
    // Size and place are tested apart: a window small enough can still hang over an edge, and one
    // inside the area can still exceed the room left for its contents.
    if (at.width() <= room.width() && at.height() <= room.height() && area.contains(at)) return {};
    const auto place = [](const QRect& r) {
        // Reads like "800x600+10+20": size, then x and y.
        return SizeText(r.size()) + "+" + std::to_string(r.x()) + "+" + std::to_string(r.y());
    };
    return {Name(window) + " lies at " + place(at) + " beyond the screen's " + place(area)};
}

bool SettleWindow(const QWidget* window) {
    // A top-level window takes a new size when the window system says so: its
    // controls are laid out again then, not when it asked.
    // Done once laid out for its size and a further round changes nothing
    // (the scroll bars follow the viewports a step later).
    std::vector<int> last;
    // Since last starts empty, the first round can't count as still, so success takes at least two
    // rounds with equal numbers.
    return WaitUntil([window, &last] {
        QGuiApplication::sync();
        QApplication::processEvents();
        std::vector<int> now{window->width(), window->height()};
        for (const CScrollHost* host : window->findChildren<const CScrollHost*>())
            now.insert(now.end(), {host->viewport()->width(), host->viewport()->height(),
                                   host->horizontalScrollBar()->isVisible(), host->verticalScrollBar()->isVisible()});
        // (A menu bar takes the top of the contents, outside the layout.)
        const QLayout* layout = window->layout();
        const QRect contents = window->contentsRect();
        // Left, right and bottom edges must agree; the top is not compared. A window without a
        // layout passes this part at once.
        const bool laidOut = !layout || (layout->geometry().left() == contents.left() &&
                                         layout->geometry().bottomRight() == contents.bottomRight());
        // Must be compared before now is moved into last.
        const bool still = now == last;
        last = std::move(now);
        return laidOut && still;
    });
}

std::vector<std::string> ShownWindowProblems(const QWidget* window, bool english) {
    std::vector<std::string> problems = ScrolledWithRoomToSpare(window);
    // The list takes only functions of one signature, a const QWidget* in and lines out; a check
    // that needs more is called separately, as the Chinese one is.
    for (const auto& check : {BeyondTheScreen, ClippedTexts, OverlappingControls})
        for (std::string& p : check(window)) problems.push_back(std::move(p));
    if (english)
        for (std::string& p : ChineseTextsShown(window)) problems.push_back("Chinese: " + p);
    return problems;
}

std::vector<std::string> DialogLookProblems(QWidget* dialog, const CCtrlHost& host, bool english) {
    // Only ever enlarges: a hint of 600x400 on a dialog of 500x450 gives 600x450. It has to be
    // shown before the checks, as hidden controls are skipped, and it stays shown afterwards.
    dialog->resize(dialog->sizeHint().expandedTo(dialog->size()));
    dialog->show();
    QApplication::processEvents();
    std::vector<std::string> out;
    for (const std::string& l : ClippedTexts(dialog)) out.push_back("clipped: " + l);
    for (const std::string& l : OverlappingControls(dialog)) out.push_back("overlap: " + l);
    for (const std::string& l : EmptyBoundTexts(host)) out.push_back("empty: " + l);
    if (english)
        for (const std::string& l : ChineseTextsShown(dialog)) out.push_back("Chinese: " + l);
    return out;
}

}  // namespace testkit
