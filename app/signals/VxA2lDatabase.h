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

// Texts of a load that could not read all of its file as written: the heading, one line per
// note (a file /include names, a quote whose reading is in doubt, either way, a string over a
// block's line) and the count of those not listed.
constexpr unsigned IDS_A2L_NOT_ALL_READ = 4920;
constexpr unsigned IDS_A2L_INCLUDE_NOT_READ = 4921;
constexpr unsigned IDS_A2L_QUOTE_READ_AS_END = 4922;
constexpr unsigned IDS_A2L_QUOTE_READ_AS_TEXT = 4923;
constexpr unsigned IDS_A2L_STRING_HOLDS_BLOCK = 4924;
constexpr unsigned IDS_A2L_MORE_NOTES = 4925;

class VxA2lDatabase : public VxDatabase {
public:
    VxA2lDatabase();
    ~VxA2lDatabase() override;

    // A failure shows the result name in a message box and leaves an empty tree. What the load
    // could not read as written (A2lDatabase::readNotes) is shown with its lines, after a
    // failure's name or as a warning of a load that succeeded.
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
