#pragma once
// An A2L file as a signal database: the file's GROUPs become groups (SUB_GROUP children,
// REF_CHARACTERISTIC and REF_MEASUREMENT signals) and every signal no group references
// stays at the top level. Each characteristic is followed by its record-layout
// components other than the function values, which are the signal itself.
#include "app/signals/VxDatabase.h"

#include <memory>
#include <set>

class A2lDatabase;
struct A2lGroup;
struct A2lModule;
struct A2lSignalNode;

class VxA2lDatabase : public VxDatabase {
public:
    VxA2lDatabase();
    ~VxA2lDatabase() override;

    // A failure shows the result name in a message box and leaves an empty tree.
    bool loadFromFile(const QString& path) override;
    void unload() override;

    A2lDatabase& a2lDatabase() { return *m_a2l; }
    const A2lDatabase& a2lDatabase() const { return *m_a2l; }

private:
    using NodeSet = std::set<const A2lSignalNode*>;
    using GroupSet = std::set<const A2lGroup*>;

    void buildSignalTree();
    // `path` holds the GROUPs being filled above this one, so that a SUB_GROUP chain
    // leading back into itself ends.
    void buildModuleGroups(const std::shared_ptr<IVxSignalGroup>& target, const A2lGroup& group,
                           const A2lModule& module, GroupSet& visited, NodeSet& unplaced, GroupSet& path);
    IVxSignalPtr makeSignal(const A2lSignalNode* node);
    void appendWithComponents(QList<IVxSignalPtr>& list, const A2lSignalNode* node);

    std::unique_ptr<A2lDatabase> m_a2l;
};
