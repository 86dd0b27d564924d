/*
 * Loads an A2L file through A2lDatabase, builds the tree of groups and signals from its model, and
 * tells the user what the reader noted on the way. The signals and groups keep plain pointers into
 * that model, so the tree has to be invalidated before the model is cleared or loaded again.
 * Loading may happen on a worker thread; the message boxes go through RunOnUiThread, and the
 * worker waits for them. While the tree is built, a set of signals not yet placed shrinks as
 * groups take them, and what remains goes to the top level.
 */
#include "app/signals/VxA2lDatabase.h"

#include "app/kit/MessageBoxHost.h"
#include "app/shell/settings/GenGlobal.h"
#include "app/a2l/A2lDatabase.h"
#include "app/signals/UiThread.h"
#include "app/signals/VxA2lSignal.h"
#include "foundation/FileReadingText.h"
#include "foundation/LangResource.h"
#include "platform/FileUtil.h"
#include "platform/QtFileNames.h"

#include <QCoreApplication>
#include <QUuid>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

VxA2lDatabase::VxA2lDatabase()
    : VxDatabase(QUuid::createUuid().toString(), kTypeA2l), m_a2l(std::make_unique<A2lDatabase>()) {}

VxA2lDatabase::~VxA2lDatabase() {
    // Signals held elsewhere must be invalid before the records they point to go.
    unloadTree();
    m_a2l.reset();
}

namespace {

std::wstring Wide(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size())).toStdWString(); }
std::wstring Number(std::uint64_t n) { return std::to_wstring(n); }

std::wstring Fill(unsigned id, std::initializer_list<std::wstring> values) {
    return FillPlaceholders(LoadLangString(id), values);
}

}  // namespace

// What is counted first, each with its count and the first of it (the texts with a few of
// them); then one line per note of those that name a line each, the first few of them. A user
// learns what the model lacks, which lines it may hold otherwise than the file means, and how
// the texts that were not UTF-8 were read.
std::wstring A2lReadNotesText(const A2lReadNotes& notes, bool loaded) {
    using Kind = A2lReadNote::Kind;
    std::vector<std::wstring> lines;
    if (loaded) lines.push_back(LoadLangString(IDS_A2L_NOT_ALL_READ));
    // Gives the first listed note of a kind, or null when there is none, which leaves that kind's
    // line out.
    auto firstOf = [&notes](Kind kind) -> const A2lReadNote* {
        for (const A2lReadNote& n : notes.listed)
            if (n.kind == kind) return &n;
        return nullptr;
    };
    if (const A2lReadNote* n = firstOf(Kind::NotUnicode))
        lines.push_back(Fill(IDS_A2L_NOT_UNICODE, {Wide(n->name), Number(n->count), Wide(n->name)}));
    if (const A2lReadNote* n = firstOf(Kind::TextEndsAtNul))
        lines.push_back(Fill(IDS_A2L_TEXT_ENDS_AT_NUL, {Number(static_cast<std::uint64_t>(n->line)), Number(n->count)}));
    if (notes.count(Kind::TextDecoded) + notes.count(Kind::TextInDoubt)) {
        // Why the file's texts were read so, where that was in doubt.
        const A2lPageChoice& c = notes.choice;
        const std::wstring taken = Wide(A2lCodePageName(c.taken)), other = Wide(A2lCodePageName(c.other));
        using Why = A2lPageChoice::Why;
        // Texts UTF-8 reads as plausibly as a page are listed after the line that asks to check them.
        if (c.why == Why::AlikeWell && c.taken == A2lCodePage::Utf8)
            lines.push_back(Fill(IDS_A2L_UTF8_IN_DOUBT, {other}));
        else if (const std::wstring why = ReadingDoubtText(c); !why.empty())
            lines.push_back(why);
        // Texts whose bytes are UTF-8 too are not said to be other than UTF-8. In a file read as
        // UTF-8 the texts named were read in the page set beside it.
        const bool inUtf8File = c.taken == A2lCodePage::Utf8;
        // True picks the wording that does not deny the bytes are UTF-8. With `other` as Utf8 and
        // AlikeWell it is true and the line names `taken`; with `taken` as Utf8 and NotUtf8 it is
        // false, and the line says decoded and names `runsIn`.
        const bool validUtf8 = (c.other == A2lCodePage::Utf8 && (c.why == Why::Utf8Garbled || c.why == Why::AlikeWell)) ||
                               (inUtf8File && c.why != Why::NotUtf8);
        if (const std::size_t texts = notes.count(Kind::TextDecoded))
            lines.push_back(Fill(validUtf8 ? IDS_A2L_TEXTS_READ_IN : IDS_A2L_TEXTS_DECODED,
                                 {Number(texts), inUtf8File ? Wide(A2lCodePageName(c.runsIn)) : taken}));
        constexpr std::size_t kShown = 3;
        std::size_t shown = 0;
        for (const A2lReadNote& n : notes.listed) {
            if (n.kind != Kind::TextDecoded && n.kind != Kind::TextInDoubt) continue;
            // The fourth matching note finds `shown` at 3 and ends the loop, so three are quoted.
            if (shown++ == kShown) break;
            const std::wstring line = Number(static_cast<std::uint64_t>(n.line));
            // An empty `other` means there is no second reading to set beside the first, so the
            // shorter line is used.
            if (n.other.empty()) lines.push_back(Fill(IDS_A2L_TEXT_AT_LINE, {line, Wide(n.name)}));
            else lines.push_back(Fill(IDS_A2L_TEXT_OTHERWISE, {line, Wide(n.name), other, Wide(n.other)}));
        }
    }
    // The outer loop fixes the order of the kinds in the text whatever order the groups are in;
    // groups of one kind keep their own order.
    for (Kind kind : {Kind::KeywordCase, Kind::ObjectNotRead, Kind::SignalLeftOut}) {
        for (const A2lReadNotes::Group& g : notes.groups) {
            if (g.first.kind != kind) continue;
            const A2lReadNote& n = g.first;
            const std::wstring count = Number(g.count), line = Number(static_cast<std::uint64_t>(n.line));
            switch (kind) {
            case Kind::KeywordCase:
                lines.push_back(Fill(IDS_A2L_KEYWORD_CASE, {count, Wide(n.name), Wide(n.other), line}));
                break;
            case Kind::ObjectNotRead:
                lines.push_back(Fill(IDS_A2L_OBJECTS_NOT_READ, {count, Wide(n.name), line}));
                break;
            // Only SignalLeftOut gets here, as the loop runs over three kinds and the other two
            // have their cases. A kind added to that loop needs its own case, or it would be
            // worded as a missing layout.
            default:
                if (n.reason == A2lReadNote::Reason::PositionMissing)
                    lines.push_back(Fill(IDS_A2L_POSITION_MISSING,
                                         {count, Wide(n.name), Wide(n.other), Wide(n.layout), Number(n.count)}));
                else
                    lines.push_back(Fill(n.reason == A2lReadNote::Reason::NoRecordLayout ? IDS_A2L_NO_RECORD_LAYOUT
                                                                                         : IDS_A2L_EMPTY_RECORD_LAYOUT,
                                         {count, Wide(n.name), Wide(n.other), Wide(n.layout)}));
                break;
            }
        }
    }
    // `listed` goes on counting after ten lines have been added, which is why it is capped with
    // min() below.
    constexpr std::size_t kListed = 10;
    std::size_t listed = 0;
    for (const A2lReadNote& n : notes.listed) {
        const std::wstring line = Number(static_cast<std::uint64_t>(n.line));
        std::wstring text;
        switch (n.kind) {
        case Kind::IncludeNotRead: text = Fill(IDS_A2L_INCLUDE_NOT_READ, {line, Wide(n.name)}); break;
        case Kind::QuoteInDoubt:
            text = Fill(n.readAsEnd ? IDS_A2L_QUOTE_READ_AS_END : IDS_A2L_QUOTE_READ_AS_TEXT, {line});
            break;
        case Kind::StringHoldsBlock:
            text = Fill(IDS_A2L_STRING_HOLDS_BLOCK, {line, Number(static_cast<std::uint64_t>(n.otherLine)), Wide(n.name)});
            break;
        case Kind::ProjectInModule: text = Fill(IDS_A2L_PROJECT_IN_MODULE, {line, Wide(n.name), Wide(n.other)}); break;
        default: continue;  // counted above
        }
        if (listed++ < kListed) lines.push_back(text);
    }
    // The totals come from count() and not from the loop, so notes missing from `listed` are still
    // reported. With 14 counted and 12 in the list, ten lines are shown and the last line says 4;
    // with 6 of each, no such line is added.
    const std::size_t lined = notes.count(Kind::IncludeNotRead) + notes.count(Kind::QuoteInDoubt) +
                              notes.count(Kind::StringHoldsBlock) + notes.count(Kind::ProjectInModule);
    if (lined > std::min(listed, kListed))
        lines.push_back(Fill(IDS_A2L_MORE_NOTES, {Number(lined - std::min(listed, kListed))}));
    std::wstring text;
    for (const std::wstring& l : lines) text += (text.empty() ? L"" : L"\n") + l;
    return text;
}

bool VxA2lDatabase::loadFromFile(const QString& path) {
    qCDebug(VxDatabaseLog).noquote() << QCoreApplication::translate("VxDatabase", "Load") << path;
    // Has to come first: it invalidates the old signals before load() touches the records they
    // point to, and it clears the path and file name that the next call sets. After a failed load
    // the path therefore stays set while the tree is empty.
    VxDatabase::unload();
    VxDatabase::loadFromFile(path);
    const A2lResultCode rc = m_a2l->load(plat::PathToNative(plat::WideFromQt(path)));
    // A reference into the database, so the texts are made from it before anything loads or clears
    // the model again.
    const A2lReadNotes& notes = m_a2l->readNotes();
    if (rc == A2lResultCode::OK) {
        buildSignalTree();
        if (!notes.empty()) {
            const std::wstring text = A2lReadNotesText(notes, true);
            // Capturing by reference works because RunOnUiThread returns only after the box call
            // has run. The tree is complete by then, and the load still counts as successful.
            RunOnUiThread([&] { ShowMessageBox(nullptr, text, MSG_KIND_WARNING, MB_OK | MB_ICONWARNING); });
        }
        return true;
    }
    std::wstring text = A2lResultText(static_cast<unsigned>(rc)).toStdWString();
    if (!notes.empty()) text += L"\n\n" + A2lReadNotesText(notes, false);
    RunOnUiThread([&] { ShowMessageBox(nullptr, text, MSG_KIND_ERROR, MB_OK | MB_ICONERROR); });
    return false;
}

// The base call invalidates the signals and groups first; clearing the model before that would
// leave valid signals pointing to freed records.
void VxA2lDatabase::unload() {
    VxDatabase::unload();
    m_a2l->clear();
}

// Makes a new signal object on each call, so a node referenced by two groups is backed by two
// signals. A data type that cannot be found does not drop the signal: it enters the tree with
// state 0, while strings get 5 and other types 4.
IVxSignalPtr VxA2lDatabase::makeSignal(const A2lSignalNode* node) {
    auto signal = std::make_shared<VxA2lSignal>(*this, node);
    SerializeA2l::DataType type{};
    if (m_a2l->getSignalDataType(node, type) != A2lResultCode::OK)
        signal->setState(0);
    else
        signal->setState(type == SerializeA2l::DT_STRING ? 5 : 4);
    return signal;
}

// Components go into the same flat list, directly behind their owner. Only direct children are
// looked at, and children that are not components are passed over.
void VxA2lDatabase::appendWithComponents(QList<IVxSignalPtr>& list, const A2lSignalNode* node) {
    list.append(makeSignal(node));
    for (const auto& child : node->components) {
        const A2lComponent* component = child->kind == A2lSignalKind::Component ? child->component() : nullptr;
        if (component && component->kind != A2lComponentKind::FncValues) list.append(makeSignal(child.get()));
    }
}

// Works in three steps: root groups, then groups no root led to, then signals no group took. With
// root A holding B, and C neither root nor referenced, the top level gets A (with B inside) and C.
void VxA2lDatabase::buildSignalTree() {
    NodeSet unplaced;
    for (const auto& node : m_a2l->signals()) unplaced.insert(node.get());

    for (const A2lModule& module : m_a2l->model().project.modules) {
        // Starts afresh for each module, since sub-group names are looked up only among the groups
        // of the same module.
        GroupSet visited;
        for (const A2lGroup& group : module.groups) {
            if (!group.root) continue;
            auto target = std::make_shared<VxA2lSignalGroup>(&group);
            GroupSet path{&group};
            buildModuleGroups(target, group, module, visited, unplaced, path);
            m_groups.append(target);
            visited.insert(&group);
        }
        for (const A2lGroup& group : module.groups) {
            // Groups already placed beneath another one are not repeated at the top level, while
            // those without any parent still appear.
            if (visited.count(&group)) continue;
            auto target = std::make_shared<VxA2lSignalGroup>(&group);
            GroupSet path{&group};
            buildModuleGroups(target, group, module, visited, unplaced, path);
            m_groups.append(target);
        }
    }

    // Must wait until all modules are done, because any group may still take a signal out of
    // `unplaced`.
    for (const auto& node : m_a2l->signals())
        if (unplaced.count(node.get())) appendWithComponents(m_signals, node.get());
}

// Fills `target` depth first: each sub-group is completed by recursion before it joins the list of
// children. `visited` and `unplaced` carry the results back to buildSignalTree, while `path`
// matters only to the descent.
void VxA2lDatabase::buildModuleGroups(const std::shared_ptr<IVxSignalGroup>& target, const A2lGroup& group,
                                      const A2lModule& module, GroupSet& visited, NodeSet& unplaced,
                                      GroupSet& path) {
    QList<IVxSignalGroupPtr> children;
    for (const A2lText& subName : group.subGroups) {
        const A2lGroup* sub = nullptr;
        for (const A2lGroup& candidate : module.groups)
            if (candidate.name == subName) {
                sub = &candidate;
                break;
            }
        // An unknown name is skipped, and so is a group already open above this one: with A
        // holding B and B naming A, the second A is left out.
        if (!sub || path.count(sub)) continue;
        auto child = std::make_shared<VxA2lSignalGroup>(sub);
        path.insert(sub);
        buildModuleGroups(child, *sub, module, visited, unplaced, path);
        // Taking the group off the path again lets it appear under another parent: if B and C both
        // name D, each gets its own D.
        path.erase(sub);
        children.append(child);
        visited.insert(sub);
    }
    target->setGroupList(children);

    QList<IVxSignalPtr> list;
    for (const A2lText& name : group.refCharacteristics)
        if (const A2lSignalNode* node = m_a2l->findSignal(name)) {
            // Characteristics come before measurements in the list, and only they bring components
            // along. Names findSignal does not know are skipped.
            appendWithComponents(list, node);
            unplaced.erase(node);
        }
    for (const A2lText& name : group.refMeasurement)
        if (const A2lSignalNode* node = m_a2l->findSignal(name)) {
            list.append(makeSignal(node));
            // Erasing a node that is already gone does nothing, so a signal may be referenced by
            // several groups.
            unplaced.erase(node);
        }
    target->setSignalList(list);
}
