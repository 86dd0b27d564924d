#pragma once
// An A2L file as a signal database: the file's GROUPs become groups (SUB_GROUP children,
// REF_CHARACTERISTIC and REF_MEASUREMENT signals) and every signal no group references
// stays at the top level. Each characteristic is followed by its record-layout
// components other than the function values, which are the signal itself.
#include "app/signals/VxDatabase.h"

#include <memory>
#include <set>
#include <string>

class A2lDatabase;
struct A2lGroup;
struct A2lReadNotes;
struct A2lModule;
struct A2lSignalNode;

// Texts of a load that could not read all of its file as written: the heading, one line per
// note (a file /include names, a quote whose reading is in doubt, either way, a string over a
// block's line, a whole project inside a module) and the count of those not listed; before them
// what is counted: the texts read in an assumed code page (with a few of them), and why that
// page where the choice was in doubt, the blocks and objects not read or left out by keyword
// and reason, bytes after a NUL, a byte-order mark the file does not keep.
constexpr unsigned IDS_A2L_NOT_ALL_READ = 4920;
constexpr unsigned IDS_A2L_INCLUDE_NOT_READ = 4921;
constexpr unsigned IDS_A2L_QUOTE_READ_AS_END = 4922;
constexpr unsigned IDS_A2L_QUOTE_READ_AS_TEXT = 4923;
constexpr unsigned IDS_A2L_STRING_HOLDS_BLOCK = 4924;
constexpr unsigned IDS_A2L_MORE_NOTES = 4925;
constexpr unsigned IDS_A2L_TEXTS_DECODED = 4926;
constexpr unsigned IDS_A2L_TEXT_AT_LINE = 4927;
constexpr unsigned IDS_A2L_NO_RECORD_LAYOUT = 4928;
constexpr unsigned IDS_A2L_EMPTY_RECORD_LAYOUT = 4929;
constexpr unsigned IDS_A2L_POSITION_MISSING = 4990;
constexpr unsigned IDS_A2L_OBJECTS_NOT_READ = 4991;
constexpr unsigned IDS_A2L_KEYWORD_CASE = 4992;
constexpr unsigned IDS_A2L_TEXT_ENDS_AT_NUL = 4993;
constexpr unsigned IDS_A2L_NOT_UNICODE = 4994;
constexpr unsigned IDS_A2L_PROJECT_IN_MODULE = 4995;
constexpr unsigned IDS_A2L_UTF8_IN_DOUBT = 4996;
constexpr unsigned IDS_A2L_PAGE_OVER_UTF8 = 4997;
constexpr unsigned IDS_A2L_NOT_UTF8_AT = 4998;
constexpr unsigned IDS_A2L_READINGS_ALIKE = 4999;
constexpr unsigned IDS_A2L_TEXT_OTHERWISE = 4981;
constexpr unsigned IDS_A2L_TEXTS_READ_IN = 4982;

// The text of the load's result: the heading (when the load succeeded) and what the notes name.
std::wstring A2lReadNotesText(const A2lReadNotes& notes, bool loaded);

class VxA2lDatabase : public VxDatabase {
public:
    VxA2lDatabase();
    ~VxA2lDatabase() override;

    // A failure shows the result name in an error box and leaves an empty tree. What the load
    // could not read as written or left out (A2lDatabase::readNotes) is shown with its lines and
    // counts, after a failure's name or as a warning of a load that succeeded.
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
