#pragma once
// The A2L reader: builds the block tree of an A2L text and generates the model from it.
//
// Sub-blocks of a MODULE (inside a PROJECT) are turned into records as soon as each is
// read and then dropped, so the reader never holds the tree of a whole large file; the
// messages their generation writes are held back and written when the module itself is
// generated, so the log reads as if the whole tree had been built first.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/a2l/A2lBlock.h"
#include "app/a2l/A2lModel.h"
#include "app/a2l/A2lReadNote.h"
#include "app/a2l/A2lResultCode.h"
#include "app/a2l/A2lTokenizer.h"

class A2LParser {
public:
    // Nesting limits: deeper input is answered with a syntax error instead of
    // unbounded recursion. Blocks inside an IF_DATA block have the tighter limit.
    static constexpr int kMaxBlockDepth = 256;
    static constexpr int kMaxIfDataDepth = 64;

    A2LParser();
    ~A2LParser();
    A2LParser(const A2LParser&) = delete;
    A2LParser& operator=(const A2LParser&) = delete;

    // Both phases: 0 OK, 5 A2L_SYNTAX (no block tree) or 6 GENERATE_BLOCK (no model).
    // `consumed`, when set, is told now and then how far the text has been turned into
    // records; the text before that offset is only looked at again through the few
    // tokens the reader keeps (project and module names, top-level tokens). `noNul`: the
    // text was already cut at its first NUL byte.
    A2lResultCode parse(std::string_view text, std::function<void(std::size_t)> consumed = {}, bool noNul = false);
    A2lAsap2& model() { return model_; }
    // How the reading of the next parse's text was chosen (A2lFileText): where it names texts,
    // each text that holds a byte above 0x7F is named in the notes.
    // `otherRuns`: where the texts read in the choice's other page begin (A2lFileText::otherRuns).
    void setChoice(const A2lPageChoice& choice, std::vector<std::size_t> otherRuns = {}) {
        choice_ = choice;
        otherRuns_ = std::move(otherRuns);
    }
    // What the last parse could not read as the file plainly writes it, in file order.
    A2lReadNotes& notes() { return notes_; }

    // ---- reader ----
    bool parseTopLevel(std::string_view text, A2lBlockTree& tree, bool noNul = false);
    // On the text given to parseTopLevel (or parse).
    bool nextToken(std::size_t pos, A2lToken& token, std::size_t& next, std::int32_t& line);
    // Called just after a "/begin" token, with block.line already set.
    bool ParseBlock(std::size_t& pos, A2lBlock& block, std::int32_t& line);
    bool parseA2ml(std::size_t& pos, std::string_view& raw, std::int32_t& line);

    // ---- model root ----
    bool GenerateAsap2(const A2lBlockTree& tree, A2lAsap2& model);
    bool GenerateProject(const A2lBlock& block, A2lProject& project);
    bool GenerateModule(const A2lBlock& block, A2lModule& module);
    bool completeModel(A2lAsap2& model);

    // ---- element generators: false drops the record ----
    bool GenerateCharacteristic(const A2lBlock& block, A2lCharacteristic& out);
    bool GenerateMeasurement(const A2lBlock& block, A2lMeasurement& out);
    bool GenerateBitOperation(const A2lBlock& block, A2lBitOperation& out);
    bool GenerateAxisDescr(const A2lBlock& block, A2lAxisDescr& out);
    bool GenerateAxisPts(const A2lBlock& block, A2lAxisPts& out);
    bool GenerateCompuMethod(const A2lBlock& block, A2lCompuMethod& out);
    bool GenerateFormula(const A2lBlock& block, A2lFormula& out);
    bool GenerateCompuTab(const A2lBlock& block, A2lCompuTab& out);
    bool GenerateCompuVTab(const A2lBlock& block, A2lCompuVTab& out);
    bool GenerateCompuVTabRange(const A2lBlock& block, A2lCompuVTabRange& out);
    bool GenerateAnnotation(const A2lBlock& block, A2lAnnotation& out);
    bool GenerateGroup(const A2lBlock& block, A2lGroup& out);
    bool GenerateIfData(const A2lBlock& block, A2lIfData& out);
    void GenerateIfBlock(const A2lBlock& block, A2lIfBlock& out);
    // Fill the module's record in place (a second block adds to the same record).
    bool GenerateModPar(const A2lBlock& block, A2lModPar& inOut);
    bool GenerateModCommon(const A2lBlock& block, A2lModCommon& inOut);
    bool GenerateCalibrationMethod(const A2lBlock& block, A2lCalibrationMethod& out);
    bool GenerateMemoryLayout(const A2lBlock& block, A2lMemoryLayout& out);
    bool GenerateMemorySegment(const A2lBlock& block, A2lMemorySegment& out);
    bool GenerateMemorySegmentIfCfg(const A2lBlock& block, A2lXcpSegmentCfg& inOut);
    bool GenerateRecordLayout(const A2lBlock& block, A2lRecordLayout& out);
    // Every IF_DATA block of a module is offered to both interface readers.
    bool GenerateAsap1bCcp(const A2lBlock& block, A2lAsap1bCCP& inOut);
    bool GenerateAsap1bXcp(const A2lBlock& block, A2lAsap1bXCP& inOut);
    // The parts of the XCP reader: a transport record and the common parameters are filled
    // in place; a DAQ list or an event is made new and kept by the caller on true.
    bool GenerateXcpOnCan(const A2lBlock& block, A2lXcpOnCAN& inOut);
    bool GenerateXcpCommonParameter(const A2lBlock& block, A2lXcpCommonParam& inOut);
    bool GenerateXcpDaqList(const A2lBlock& block, A2lXcpDaqList& out);
    bool GenerateXcpDaqEvent(const A2lBlock& block, A2lXcpDaqEvent& out);

    // A new record filled by `generate` from `block` in its place at the end of `list`, and
    // taken off again when the generator drops it (false).
    template <class Record, class List>
    bool appendGenerated(bool (A2LParser::*generate)(const A2lBlock&, Record&), const A2lBlock& block, List& list) {
        if ((this->*generate)(block, list.emplace_back())) return true;
        list.pop_back();
        return false;
    }

    // An error line of a generator (held back while a module is being read).
    void logError(const char* function, int sourceLine, const char* format, ...) __attribute__((format(printf, 4, 5)));

private:
    enum class Role { Plain, Project, Module };
    struct HeldLine {
        const char* function;
        int sourceLine;
        std::string message;
    };
    class UnitCompletion;
    struct PreparedModule {
        PreparedModule();
        PreparedModule(PreparedModule&&) noexcept;
        ~PreparedModule();
        A2lModule module;
        std::vector<HeldLine> lines;
        std::vector<A2lReadNote> notes;  // of its objects, held back as its lines are
        std::unique_ptr<UnitCompletion> units;
        std::vector<A2lBlock> projects;  // whole projects written inside it, whose modules follow it
    };

    class ModuleGenerator;

    // `transient`: the block lies inside a sub-block of a module, whose tokens are used up
    // as soon as that sub-block is read.
    bool parseBlock(std::size_t& pos, A2lBlock& block, std::int32_t& line, int depth, Role parentRole,
                    int parentIfDepth, bool transient);
    // The tokens and sub-blocks of a block up to its "/end".
    bool readBlockBody(std::size_t& pos, A2lBlock& block, std::int32_t& line, int depth, Role role, int ifDepth,
                       bool transient);
    // A token that outlives the reading of its module's sub-blocks: copied when the text
    // is let go while reading.
    std::string_view lasting(std::string_view token) { return consumed_ ? tokenizer_.keep(token) : token; }
    // "/include" is not followed: it is logged and named in the notes with the file name after
    // it, which is skipped. Leaves in `token` the token to go on with; false when the text ends.
    bool skipInclude(std::size_t& pos, A2lToken& token, std::int32_t& line);
    void generateModuleItem(const A2lBlock& sub, A2lModule& module);
    // The module of `sub` at the end of the project's list, then the modules of each whole
    // project that was written inside it.
    bool appendModule(const A2lBlock& sub, A2lProject& project);
    // Names a block the reader does not read because its keyword is written in another letter
    // case than the one it has: among those of a module (or a project, or at the top level,
    // after `parentRole`).
    void checkKeywordCase(std::string_view name, std::int32_t line, int depth, Role parentRole);
    // Names a module's block of which no record was made.
    void noteNotRead(const A2lBlock& sub);
    // Names a whole project written inside a module.
    void noteProjectInModule(const A2lBlock& module, const A2lBlock& project);
    // The blocks inside a module are read, turned into records and dropped one sub-block
    // after the other; their lists are reused, so reading them allocates next to nothing.
    A2lBlock spareBlock();
    static void recycle(A2lBlock& block, std::vector<A2lBlock>& into);

    A2lTokenizer tokenizer_;
    A2lAsap2 model_;
    A2lReadNotes notes_;
    std::deque<PreparedModule> prepared_;  // a module's stays where it is while one inside it is read
    // The unit completion of each module of the model's project in turn; none for a module
    // whose records were not made while reading.
    std::vector<std::unique_ptr<UnitCompletion>> moduleUnits_;
    std::vector<HeldLine>* heldLines_ = nullptr;
    std::vector<A2lReadNote>* heldNotes_ = nullptr;
    A2lPageChoice choice_;
    std::vector<std::size_t> otherRuns_;
    std::vector<A2lBlock> spare_;
    ModuleGenerator* generator_ = nullptr;  // of the module being read
    std::function<void(std::size_t)> consumed_;
};

// Parses an A2L text into `model`, which afterwards holds whatever the parse built
// (the whole model on OK). `notes`, when given, receives what the parse could not read as
// the text plainly writes it. The text is read as a file's bytes are (A2lFileText): a
// byte-order mark, and texts that are not UTF-8, are read as in ParseA2lFile; a text whose
// byte-order mark promises a form it does not keep gives 5 A2L_SYNTAX.
A2lResultCode ParseA2lText(std::string_view text, A2lAsap2& model, A2lReadNotes* notes = nullptr);

// Reads and parses a file, as ReadWholeFile and ParseA2lText do, without holding the whole
// file in memory: it is mapped and the parts already turned into records are let go.
// 4 FILE_ACCESS when the file cannot be read or is empty; 5 A2L_SYNTAX, as for a text, when
// its byte-order mark promises UTF-16 or UTF-32 its bytes do not keep (the notes say where).
A2lResultCode ParseA2lFile(const std::string& path, A2lAsap2& model, A2lReadNotes* notes = nullptr);

// The module's first COMPU_METHOD of that exact name; none for "NO_COMPU_METHOD".
const A2lCompuMethod* FindCompuMethod(const A2lModule& module, std::string_view name);

// The whole file as one text, without a leading UTF-8 byte-order mark. False when the
// file cannot be read or is empty.
bool ReadWholeFile(const std::string& path, std::string& text);
