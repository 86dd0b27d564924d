#include "app/signals/VxA2lDatabase.h"

#include "app/kit/MessageBoxHost.h"
#include "app/a2l/A2lDatabase.h"
#include "app/signals/UiThread.h"
#include "app/signals/VxA2lSignal.h"
#include "foundation/LangResource.h"

#include <QCoreApplication>
#include <QUuid>

VxA2lDatabase::VxA2lDatabase()
    : VxDatabase(QUuid::createUuid().toString(), kTypeA2l), m_a2l(std::make_unique<A2lDatabase>()) {}

VxA2lDatabase::~VxA2lDatabase() {
    // Signals held elsewhere must be invalid before the records they point to go.
    unloadTree();
    m_a2l.reset();
}

namespace {

// One line per note of the load, the first few of them: a user learns which lines and files
// the model may lack or hold otherwise than the file means.
std::wstring ReadNotesText(const A2lReadNotes& notes) {
    constexpr std::size_t kListed = 10;
    std::wstring text = LoadLangString(IDS_A2L_NOT_ALL_READ);
    std::size_t listed = 0;
    for (const A2lReadNote& n : notes.listed) {
        if (listed == kListed) break;
        const std::wstring line = std::to_wstring(n.line);
        const std::wstring name = QString::fromStdString(n.name).toStdWString();
        switch (n.kind) {
        case A2lReadNote::Kind::IncludeNotRead:
            text += L"\n" + FillPlaceholders(LoadLangString(IDS_A2L_INCLUDE_NOT_READ), {line, name});
            break;
        case A2lReadNote::Kind::QuoteInDoubt:
            text += L"\n" + FillPlaceholders(LoadLangString(n.readAsEnd ? IDS_A2L_QUOTE_READ_AS_END
                                                                          : IDS_A2L_QUOTE_READ_AS_TEXT),
                                             {line});
            break;
        case A2lReadNote::Kind::StringHoldsBlock:
            text += L"\n" + FillPlaceholders(LoadLangString(IDS_A2L_STRING_HOLDS_BLOCK),
                                             {line, std::to_wstring(n.otherLine), name});
            break;
        }
        ++listed;
    }
    const std::size_t more = notes.listed.size() - listed + notes.unlisted;
    if (more) text += L"\n" + FillPlaceholders(LoadLangString(IDS_A2L_MORE_NOTES), {std::to_wstring(more)});
    return text;
}

}  // namespace

bool VxA2lDatabase::loadFromFile(const QString& path) {
    qCDebug(VxDatabaseLog).noquote() << QCoreApplication::translate("VxDatabase", "Load") << path;
    VxDatabase::unload();
    VxDatabase::loadFromFile(path);
    const A2lResultCode rc = m_a2l->load(path.toStdString());
    const std::wstring caption = QCoreApplication::applicationName().toStdWString();
    const A2lReadNotes& notes = m_a2l->readNotes();
    if (rc == A2lResultCode::OK) {
        buildSignalTree();
        if (!notes.empty()) {
            const std::wstring text = ReadNotesText(notes);
            RunOnUiThread([&] { GetMessageBoxHost().Show(nullptr, caption, text, MB_OK | MB_ICONWARNING); });
        }
        return true;
    }
    std::wstring text = A2lResultText(static_cast<unsigned>(rc)).toStdWString();
    if (!notes.empty()) text += L"\n\n" + ReadNotesText(notes);
    RunOnUiThread([&] { GetMessageBoxHost().Show(nullptr, caption, text, MB_OK); });
    return false;
}

void VxA2lDatabase::unload() {
    VxDatabase::unload();
    m_a2l->clear();
}

IVxSignalPtr VxA2lDatabase::makeSignal(const A2lSignalNode* node) {
    auto signal = std::make_shared<VxA2lSignal>(*this, node);
    SerializeA2l::DataType type{};
    if (m_a2l->getSignalDataType(node, type) != A2lResultCode::OK)
        signal->setState(0);
    else
        signal->setState(type == SerializeA2l::DT_STRING ? 5 : 4);
    return signal;
}

void VxA2lDatabase::appendWithComponents(QList<IVxSignalPtr>& list, const A2lSignalNode* node) {
    list.append(makeSignal(node));
    for (const auto& child : node->components) {
        const A2lComponent* component = child->kind == A2lSignalKind::Component ? child->component() : nullptr;
        if (component && component->kind != A2lComponentKind::FncValues) list.append(makeSignal(child.get()));
    }
}

void VxA2lDatabase::buildSignalTree() {
    NodeSet unplaced;
    for (const auto& node : m_a2l->signals()) unplaced.insert(node.get());

    for (const A2lModule& module : m_a2l->model().project.modules) {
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
            if (visited.count(&group)) continue;
            auto target = std::make_shared<VxA2lSignalGroup>(&group);
            GroupSet path{&group};
            buildModuleGroups(target, group, module, visited, unplaced, path);
            m_groups.append(target);
        }
    }

    for (const auto& node : m_a2l->signals())
        if (unplaced.count(node.get())) appendWithComponents(m_signals, node.get());
}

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
        if (!sub || path.count(sub)) continue;
        auto child = std::make_shared<VxA2lSignalGroup>(sub);
        path.insert(sub);
        buildModuleGroups(child, *sub, module, visited, unplaced, path);
        path.erase(sub);
        children.append(child);
        visited.insert(sub);
    }
    target->setGroupList(children);

    QList<IVxSignalPtr> list;
    for (const A2lText& name : group.refCharacteristics)
        if (const A2lSignalNode* node = m_a2l->findSignal(name)) {
            appendWithComponents(list, node);
            unplaced.erase(node);
        }
    for (const A2lText& name : group.refMeasurement)
        if (const A2lSignalNode* node = m_a2l->findSignal(name)) {
            list.append(makeSignal(node));
            unplaced.erase(node);
        }
    target->setSignalList(list);
}
