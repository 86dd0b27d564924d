#include "app/a2l/A2LParser.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/a2l/A2lBlockParams.h"
#include "app/a2l/A2lFileText.h"
#include "platform/TextForm.h"
#include "app/a2l/A2lKeywords.h"
#include "app/a2l/A2lLog.h"
#include "app/a2l/A2lNameIndex.h"
#include "app/a2l/A2lPages.h"
#include "platform/NumText.h"

namespace {

int Len(std::string_view s) { return static_cast<int>(s.size()); }

constexpr const char* kBlockReader = "ParseBlock";

}  // namespace

A2LParser::A2LParser() = default;
A2LParser::~A2LParser() = default;

void A2LParser::logError(const char* function, int sourceLine, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    if (heldLines_) {
        heldLines_->push_back({function, sourceLine, message});
        return;
    }
    LogA2lError(function, sourceLine, "%s", message);
}

// ---- the records of a module --------------------------------------------------------

// The units a module's records take from their conversions when they name none, found while
// the records are made, where they are still at hand, rather than in a walk over the whole
// model afterwards. A record looks up its conversion among the methods read before it: one
// found there is the first of its name in the module, as later methods come after it; the
// others wait for the module's end. The completion belongs to a model that was generated
// whole, so a generation that fails takes back the units filled early.
class A2LParser::UnitCompletion {
public:
    // Takes in the methods and records added to `m` since the last call.
    void catchUp(A2lModule& m) {
        for (; methods_ < m.compuMethods.size(); ++methods_) index_.add(m.compuMethods[methods_]);
        while (axisPts_.size() < m.axisPtses.size()) {
            A2lAxisPts& a = m.axisPtses[axisPts_.size()];
            axisPts_.push_back(complete(a.physUnit, a.conversion));
        }
        while (characteristics_.size() < m.characteristics.size()) {
            A2lCharacteristic& c = m.characteristics[characteristics_.size()];
            for (A2lAxisDescr& d : c.axisDescrs) axisDescrs_.push_back(complete(d.physUnit, d.conversion));
            characteristics_.push_back(complete(c.physUnit, c.conversion));
        }
        while (measurements_.size() < m.measurements.size()) {
            A2lMeasurement& r = m.measurements[measurements_.size()];
            measurements_.push_back(complete(r.physUnit, r.conversion));
        }
    }

    // Completes the records that waited, with every method of the module known.
    void finish(A2lModule& m) {
        catchUp(m);
        for (const auto& [unit, conversion] : waiting_)
            if (const A2lCompuMethod* method = index_.find(*conversion)) unit->share(method->unit);
        waiting_ = {};
    }

    // Empties the units filled so far in `m`.
    void takeBack(A2lModule& m) const {
        for (std::size_t i = 0; i < axisPts_.size(); ++i)
            if (axisPts_[i]) m.axisPtses[i].physUnit = A2lText();
        std::size_t axis = 0;
        for (std::size_t i = 0; i < characteristics_.size(); ++i) {
            A2lCharacteristic& c = m.characteristics[i];
            for (A2lAxisDescr& d : c.axisDescrs)
                if (axis < axisDescrs_.size() && axisDescrs_[axis++]) d.physUnit = A2lText();
            if (characteristics_[i]) c.physUnit = A2lText();
        }
        for (std::size_t i = 0; i < measurements_.size(); ++i)
            if (measurements_[i]) m.measurements[i].physUnit = A2lText();
    }

    // The completion of a module whose records were not made by the reader.
    static void completeModule(A2lModule& module) { UnitCompletion().finish(module); }

private:
    // True when the unit was filled here.
    bool complete(A2lText& unit, const A2lText& conversion) {
        if (!unit.empty() || conversion == "NO_COMPU_METHOD") return false;
        // Records mostly come in runs that share one conversion.
        const A2lCompuMethod* method = conversion == lastName_ ? lastMethod_ : index_.find(conversion);
        if (!method) {
            waiting_.emplace_back(&unit, &conversion);
            return false;
        }
        lastName_ = method->name;
        lastMethod_ = method;
        unit.share(method->unit);
        return true;
    }

    A2lNameIndex<A2lCompuMethod> index_;
    std::string_view lastName_;
    const A2lCompuMethod* lastMethod_ = nullptr;
    std::size_t methods_ = 0;  // taken into the index
    // A bit for each record taken in, in list order: its unit was filled here.
    std::vector<bool> axisPts_, characteristics_, axisDescrs_, measurements_;
    std::vector<std::pair<A2lText*, const A2lText*>> waiting_;
};

A2LParser::PreparedModule::PreparedModule() : units(std::make_unique<UnitCompletion>()) {}
A2LParser::PreparedModule::PreparedModule(PreparedModule&&) noexcept = default;
A2LParser::PreparedModule::~PreparedModule() = default;

// Turns the sub-blocks of one module into records, in the order they were read. Sub-blocks
// come in batches; the first full batch starts a thread that makes the records while the
// reader reads on, so a large module is read and generated side by side. A small module's
// sub-blocks are generated on the reader's thread when the module ends. Each generation
// holds back its messages and opens the module's store as the reader's own would; the
// reader takes the generated blocks back to read into.
class A2LParser::ModuleGenerator {
public:
    ModuleGenerator(A2LParser& parser, PreparedModule& prepared) : parser_(parser), prepared_(prepared) {}
    // Only reached with a thread still running when the reader stopped on an exception.
    ~ModuleGenerator() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            abandoned_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }
    ModuleGenerator(const ModuleGenerator&) = delete;
    ModuleGenerator& operator=(const ModuleGenerator&) = delete;

    void Add(A2lBlock&& sub, std::size_t pos) {
        batch_.push_back({std::move(sub), pos});
        if (batch_.size() == kBatch) Hand();
    }

    // Generates what was added so far and waits for it, so that another module's generation
    // may use the reader; more may be added afterwards.
    void Settle() {
        Finish();
        closing_ = false;
    }

    // Generates what is left and waits for it; rethrows what the generation threw.
    void Finish() {
        if (thread_.joinable()) {
            if (!batch_.empty()) Hand();
            {
                std::lock_guard lock(mutex_);
                closing_ = true;
            }
            ready_.notify_one();
            thread_.join();
            for (Batch& batch : emptied_) Reuse(batch);
            if (error_) std::rethrow_exception(error_);
        } else {
            Generate(batch_);
            Reuse(batch_);
        }
    }

private:
    static constexpr std::size_t kBatch = 256;  // sub-blocks handed over at once
    static constexpr std::size_t kDepth = 4;    // batches waiting at most

    struct Item {
        A2lBlock block;
        std::size_t pos;  // where the text after the sub-block starts
    };
    using Batch = std::vector<Item>;

    // The records of a batch; its blocks stay in it.
    void Generate(const Batch& batch) {
        for (const Item& item : batch) {
            parser_.heldLines_ = &prepared_.lines;
            parser_.heldNotes_ = &prepared_.notes;
            const A2lTextStore::Scope scope(prepared_.module.texts.get());
            parser_.generateModuleItem(item.block, prepared_.module);
            parser_.heldLines_ = nullptr;
            parser_.heldNotes_ = nullptr;
        }
        {
            const A2lTextStore::Scope scope(prepared_.module.texts.get());
            prepared_.units->catchUp(prepared_.module);
        }
        if (parser_.consumed_ && !batch.empty()) parser_.consumed_(batch.back().pos);
    }

    // On the reader's thread: the blocks of a generated batch become the reader's to read into.
    void Reuse(Batch& batch) {
        for (Item& item : batch) recycle(item.block, parser_.spare_);
        batch.clear();
    }

    void Hand() {
        if (!thread_.joinable()) {
            try {
                thread_ = std::thread([this] { Run(); });
            } catch (const std::system_error&) {
                Generate(batch_);  // no thread to be had: generated here
                Reuse(batch_);
                return;
            }
        }
        {
            std::unique_lock lock(mutex_);
            room_.wait(lock, [this] { return waiting_.size() < kDepth; });
            waiting_.push_back(std::move(batch_));
            batch_.clear();
            if (!emptied_.empty()) {
                batch_ = std::move(emptied_.back());
                emptied_.pop_back();
            }
        }
        ready_.notify_one();
        Reuse(batch_);  // the generated blocks, emptied here rather than on the busier thread
    }

    void Run() {
        for (;;) {
            Batch batch;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
                if (waiting_.empty() || abandoned_) return;
                batch = std::move(waiting_.front());
                waiting_.pop_front();
            }
            room_.notify_one();
            if (!error_) {
                try {
                    Generate(batch);
                } catch (...) {
                    error_ = std::current_exception();  // the rest is not generated, as it would not be
                }
            }
            std::lock_guard lock(mutex_);
            emptied_.push_back(std::move(batch));
        }
    }

    A2LParser& parser_;
    PreparedModule& prepared_;
    Batch batch_;  // the reader's, being filled
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;  // a batch waits, or the reader is done
    std::condition_variable room_;   // a batch was taken
    std::deque<Batch> waiting_;
    std::vector<Batch> emptied_;  // generated, their blocks not yet the reader's
    bool closing_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;  // written and read by the thread until it is joined
};

// ---- reader -------------------------------------------------------------------------

bool A2LParser::nextToken(std::size_t pos, A2lToken& token, std::size_t& next, std::int32_t& line) {
    return tokenizer_.next(pos, token, next, line);
}

bool A2LParser::skipInclude(std::size_t& pos, A2lToken& token, std::int32_t& line) {
    const std::int32_t at = line;
    // The file is not read: its objects are missing, which the load's result says.
    auto notRead = [this, at](std::string_view file) {
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::IncludeNotRead;
        note.line = at;
        note.name = std::string(file);
        tokenizer_.notes().add(std::move(note));
    };
    std::size_t next = pos;
    A2lToken file;
    if (!nextToken(pos, file, next, line)) {
        LogA2lError(kBlockReader, __LINE__, "[Line %d] /include is not supported, skipped!", at);
        notRead({});
        return false;
    }
    pos = next;
    if (a2llex::IsBegin(file.text) || a2llex::IsEnd(file.text)) {
        LogA2lError(kBlockReader, __LINE__, "[Line %d] /include is not supported, skipped!", at);
        notRead({});
        token = file;
        return true;
    }
    LogA2lError(kBlockReader, __LINE__, "[Line %d] /include %.*s is not supported, skipped!", at,
                Len(file.text), file.text.data());
    notRead(file.text);
    if (!nextToken(pos, token, next, line)) return false;
    pos = next;
    return true;
}

bool A2LParser::parseTopLevel(std::string_view text, A2lBlockTree& tree, bool noNul) {
    tokenizer_ = A2lTokenizer(text, noNul);
    tokenizer_.setChoice(&choice_, &otherRuns_);
    std::int32_t line = 1;
    std::size_t pos = 0, next = 0;
    A2lToken tok;
    bool have = nextToken(pos, tok, next, line);
    pos = next;
    while (have) {
        if (a2llex::IsInclude(tok.text)) {
            have = skipInclude(pos, tok, line);
            continue;
        }
        if (a2llex::IsBegin(tok.text)) {
            A2lBlock block;
            block.line = line;
            if (!parseBlock(pos, block, line, 1, Role::Plain, 0, false)) return false;
            tree.blocks.push_back(std::move(block));
        } else {
            tree.params.push_back(lasting(tok.text));
        }
        have = nextToken(pos, tok, next, line);
        pos = next;
    }
    return true;
}

bool A2LParser::ParseBlock(std::size_t& pos, A2lBlock& block, std::int32_t& line) {
    return parseBlock(pos, block, line, 1, Role::Plain, 0, false);
}

bool A2LParser::parseBlock(std::size_t& pos, A2lBlock& block, std::int32_t& line, int depth, Role parentRole,
                           int parentIfDepth, bool transient) {
    A2lToken tok;
    std::size_t next = pos;
    if (!nextToken(pos, tok, next, line)) {
        LogA2lError(kBlockReader, 419, "[Line %d] get block begin id failed!", line);
        return false;
    }
    pos = next;
    // A whole project written inside a module (a file pasted into another) is read as a
    // project, kept until its modules are generated after the one it stands in: passed over
    // as a block of a keyword a module does not know, all its objects were lost without a word.
    const bool projectInModule = parentRole == Role::Module && tok.text == "PROJECT";
    if (projectInModule) transient = false;
    block.name = transient ? tok.text : lasting(tok.text);
    const std::string_view name = block.name;
    checkKeywordCase(name, block.line, depth, parentRole);

    if (name == "A2ML") {
        std::string_view raw;
        if (!parseA2ml(pos, raw, line)) {
            LogA2lError(kBlockReader, 431, "[Line %d] parse A2ML failed!", line);
            return false;
        }
        block.params.push_back(transient ? raw : lasting(raw));
        return true;
    }

    const int ifDepth = parentIfDepth > 0 ? parentIfDepth + 1 : (name == "IF_DATA" ? 1 : 0);
    if (depth > kMaxBlockDepth || ifDepth > kMaxIfDataDepth + 1) {
        LogA2lError(kBlockReader, __LINE__, "[Line %d] parse block failed, nesting too deep! block id = %.*s", line,
                    Len(name), name.data());
        return false;
    }

    Role role = Role::Plain;
    if ((depth == 1 || projectInModule) && name == "PROJECT") role = Role::Project;
    if (parentRole == Role::Project && name == "MODULE") role = Role::Module;
    // The module around it has its records made first: one module's generation at a time.
    if (projectInModule && generator_) generator_->Settle();
    if (role != Role::Module) return readBlockBody(pos, block, line, depth, role, ifDepth, transient);

    block.prepared = static_cast<std::int32_t>(prepared_.size());
    PreparedModule& prepared = prepared_.emplace_back();
    prepared.module.texts = std::make_shared<A2lTextStore>();
    ModuleGenerator generator(*this, prepared);
    ModuleGenerator* const outer = generator_;
    generator_ = &generator;
    const bool read = readBlockBody(pos, block, line, depth, role, ifDepth, transient);
    generator_ = outer;
    generator.Finish();  // every sub-block read before the end or a fault becomes its record
    return read;
}

bool A2LParser::readBlockBody(std::size_t& pos, A2lBlock& block, std::int32_t& line, int depth, Role role, int ifDepth,
                              bool transient) {
    const std::string_view name = block.name;
    A2lToken tok;
    std::size_t next = pos;
    bool have = nextToken(pos, tok, next, line);
    pos = next;
    while (have) {
        if (a2llex::IsEnd(tok.text)) {
            A2lToken id;
            if (!nextToken(pos, id, next, line)) {
                LogA2lError(kBlockReader, 450, "[Line %d] parse block failed, no end id! block id = %.*s", line,
                            Len(name), name.data());
                return false;
            }
            pos = next;
            if (id.text == name) return true;
            LogA2lError(kBlockReader, 446, "[Line %d] parse block failed, end id not eq begin id! block id = %.*s",
                        line, Len(name), name.data());
            return false;
        }
        if (a2llex::IsInclude(tok.text)) {
            have = skipInclude(pos, tok, line);
            continue;
        }
        if (a2llex::IsBegin(tok.text)) {
            const bool subTransient = transient || role == Role::Module;
            A2lBlock sub = subTransient ? spareBlock() : A2lBlock{};
            sub.line = line;
            if (!parseBlock(pos, sub, line, depth + 1, role, ifDepth, subTransient)) {
                LogA2lError(kBlockReader, 463, "[Line %d] parse failed! block id = %.*s, sub block id = %.*s",
                            sub.line, Len(name), name.data(), Len(sub.name), sub.name.data());
                return false;
            }
            if (role == Role::Module && sub.name == "PROJECT") {
                noteProjectInModule(block, sub);
                prepared_[static_cast<std::size_t>(block.prepared)].projects.push_back(std::move(sub));
            } else if (role == Role::Module) {
                generator_->Add(std::move(sub), pos);
            } else {
                block.subBlocks.push_back(std::move(sub));
            }
        } else {
            block.params.push_back(transient ? tok.text : lasting(tok.text));
        }
        have = nextToken(pos, tok, next, line);
        pos = next;
    }
    return false;  // the text ended inside the block
}

void A2LParser::checkKeywordCase(std::string_view name, std::int32_t line, int depth, Role parentRole) {
    // The keywords of the blocks this reader makes records of, where they stand. A block of
    // another keyword is not read whichever its letter case, so it is not named here.
    static constexpr std::string_view kTop[] = {"PROJECT"};
    static constexpr std::string_view kProject[] = {"HEADER", "MODULE"};
    static constexpr std::string_view kModule[] = {"AXIS_PTS",    "CHARACTERISTIC", "MEASUREMENT",      "COMPU_METHOD",
                                                   "GROUP",       "MOD_PAR",        "MOD_COMMON",       "RECORD_LAYOUT",
                                                   "IF_DATA",     "COMPU_TAB",      "COMPU_VTAB",       "COMPU_VTAB_RANGE"};
    std::span<const std::string_view> keywords;
    if (parentRole == Role::Module) keywords = kModule;
    else if (parentRole == Role::Project) keywords = kProject;
    else if (depth == 1) keywords = kTop;
    for (std::string_view keyword : keywords) {
        if (name.size() != keyword.size() || name == keyword || !a2llex::SameNoCase(name, keyword)) continue;
        // Ignored without a log line, as every block of a name the reader does not take.
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::KeywordCase;
        note.line = line;
        note.name = std::string(name);
        note.other = std::string(keyword);
        tokenizer_.notes().add(std::move(note));
        return;
    }
}

void A2LParser::noteProjectInModule(const A2lBlock& module, const A2lBlock& project) {
    LogA2lError(kBlockReader, __LINE__, "[Line %d] a PROJECT inside MODULE %.*s: its modules are read as the file's",
                project.line, Len(module.params.empty() ? std::string_view() : module.params[0]),
                module.params.empty() ? "" : module.params[0].data());
    A2lReadNote note;
    note.kind = A2lReadNote::Kind::ProjectInModule;
    note.line = project.line;
    if (!project.params.empty()) note.name = std::string(project.params[0]);
    if (!module.params.empty()) note.other = std::string(module.params[0]);
    tokenizer_.notes().add(std::move(note));
}

void A2LParser::noteNotRead(const A2lBlock& sub) {
    A2lReadNote note;
    note.kind = A2lReadNote::Kind::ObjectNotRead;
    note.line = sub.line;
    note.name = std::string(sub.name);
    if (!sub.params.empty()) note.other = std::string(sub.params[0]);
    if (heldNotes_) heldNotes_->push_back(std::move(note));
    else tokenizer_.notes().add(std::move(note));
}

A2lBlock A2LParser::spareBlock() {
    if (spare_.empty()) return {};
    A2lBlock block = std::move(spare_.back());
    spare_.pop_back();
    return block;
}

void A2LParser::recycle(A2lBlock& block, std::vector<A2lBlock>& into) {
    for (A2lBlock& sub : block.subBlocks) recycle(sub, into);
    block.subBlocks.clear();
    block.params.clear();
    block.name = {};
    block.prepared = -1;
    into.push_back(std::move(block));
}

bool A2LParser::parseA2ml(std::size_t& pos, std::string_view& raw, std::int32_t& line) {
    const std::size_t start = pos;
    std::size_t contentEnd = start;
    std::size_t next = pos;
    A2lToken tok;
    while (nextToken(pos, tok, next, line)) {
        pos = next;
        if (a2llex::IsEnd(tok.text)) {
            A2lToken id;
            if (!nextToken(pos, id, next, line)) return false;
            pos = next;
            if (id.text == "A2ML") {
                raw = tokenizer_.text().substr(start, contentEnd - start);
                return true;
            }
            contentEnd = id.end;
            continue;
        }
        contentEnd = tok.end;
    }
    return false;
}

// ---- driver -------------------------------------------------------------------------

A2lResultCode A2LParser::parse(std::string_view text, std::function<void(std::size_t)> consumed, bool noNul) {
    model_ = A2lAsap2{};
    notes_ = A2lReadNotes{};
    prepared_.clear();
    moduleUnits_.clear();
    generator_ = nullptr;
    consumed_ = std::move(consumed);
    A2lResultCode result = A2lResultCode::OK;
    {
        A2lBlockTree tree;
        if (!parseTopLevel(text, tree, noNul)) {
            result = A2lResultCode::A2L_SYNTAX;
        } else if (!GenerateAsap2(tree, model_)) {
            result = A2lResultCode::GENERATE_BLOCK;
            auto& modules = model_.project.modules;
            for (std::size_t i = 0; i < modules.size() && i < moduleUnits_.size(); ++i)
                if (moduleUnits_[i]) moduleUnits_[i]->takeBack(modules[i]);
        } else {
            completeModel(model_);
        }
    }
    notes_ = std::move(tokenizer_.notes());
    notes_.codePage = choice_.taken;
    notes_.choice = choice_;
    notes_.sortByLine();
    choice_ = A2lPageChoice{};
    otherRuns_.clear();
    prepared_.clear();
    prepared_.shrink_to_fit();
    moduleUnits_ = std::vector<std::unique_ptr<UnitCompletion>>();
    spare_ = {};
    tokenizer_ = A2lTokenizer();
    consumed_ = nullptr;
    return result;
}

namespace {

// What reading the file's bytes as text tells the load: a NUL byte that ends the text before
// its end, a byte-order mark its bytes do not keep.
void NoteFileText(const A2lFileText& file, A2lReadNotes& notes) {
    if (file.bytesAfterNul()) {
        LogA2lError("A2LParser::parse", __LINE__, "[Line %d] the text ends at a NUL byte; %zu bytes after it not read",
                    file.nulLine(), file.bytesAfterNul());
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::TextEndsAtNul;
        note.line = file.nulLine();
        note.count = file.bytesAfterNul();
        notes.add(std::move(note));
        notes.sortByLine();
    }
}

// A file whose byte-order mark promises a form its bytes do not keep is not read.
A2lResultCode RefuseForm(const A2lFileText& file, A2lAsap2& model, A2lReadNotes* notes) {
    LogA2lError("A2LParser::parse", __LINE__, "the byte-order mark is %s's, but byte %zu is not",
                A2lFileText::FormName(file.form()), file.badOffset());
    model = A2lAsap2{};
    if (notes) {
        *notes = A2lReadNotes{};
        A2lReadNote note;
        note.kind = A2lReadNote::Kind::NotUnicode;
        note.name = A2lFileText::FormName(file.form());
        note.count = file.badOffset();
        notes->add(std::move(note));
    }
    return A2lResultCode::A2L_SYNTAX;
}

}  // namespace

A2lResultCode ParseA2lText(std::string_view text, A2lAsap2& model, A2lReadNotes* notes) {
    A2lFileText file;
    if (!file.read(text)) return RefuseForm(file, model, notes);
    A2LParser parser;
    parser.setChoice(file.choice(), file.otherRuns());
    A2lResultCode result = parser.parse(file.text(), {}, true);
    model = std::move(parser.model());
    if (notes) {
        *notes = std::move(parser.notes());
        NoteFileText(file, *notes);
    }
    return result;
}

// ---- model root ---------------------------------------------------------------------

bool A2LParser::GenerateAsap2(const A2lBlockTree& tree, A2lAsap2& model) {
    const auto& p = tree.params;
    for (std::size_t i = 0; i < p.size(); ++i) {
        std::string* target = nullptr;
        if (p[i] == "ASAP2_VERSION") target = &model.asap2Version;
        else if (p[i] == "A2ML_VERSION") target = &model.a2mlVersion;
        if (!target || i + 2 >= p.size()) continue;
        const std::int32_t a = ParseA2lInt(p[i + 1]);
        const std::int32_t b = ParseA2lInt(p[i + 2]);
        *target = plat::Format("%d.%d.%d", a, b / 10, b % 10);
    }
    for (const A2lBlock& block : tree.blocks) {
        if (block.name != "PROJECT") continue;
        if (!GenerateProject(block, model.project)) return false;
    }
    return model.project.valid;
}

bool A2LParser::GenerateProject(const A2lBlock& block, A2lProject& project) {
    const auto& p = block.params;
    if (p.size() < static_cast<std::size_t>(A2lRequiredParams("PROJECT"))) {
        if (p.size() == 1)
            logError("A2LParser::GenerateProject", 630, "[Line %d] Parse %.*s error, loss params!", block.line,
                     Len(p[0]), p[0].data());
        return false;
    }
    project.valid = true;
    project.name = p[0];
    project.longIdentifier = p[1];
    for (const A2lBlock& sub : block.subBlocks) {
        if (sub.name == "HEADER") {
            A2lHeader& h = project.header;
            h.valid = true;
            const auto& hp = sub.params;
            if (!hp.empty()) h.comment = hp[0];
            for (std::size_t i = 1; i + 1 < hp.size(); ++i) {
                if (hp[i] == "PROJECT_NO") h.projectNo = hp[i + 1];
                else if (hp[i] == "VERSION") h.version = hp[i + 1];
            }
        } else if (sub.name == "MODULE") {
            if (!appendModule(sub, project)) return false;
        }
    }
    return true;
}

bool A2LParser::appendModule(const A2lBlock& sub, A2lProject& project) {
    std::vector<A2lBlock> inside;
    if (sub.prepared >= 0 && static_cast<std::size_t>(sub.prepared) < prepared_.size())
        inside = std::move(prepared_[static_cast<std::size_t>(sub.prepared)].projects);
    A2lModule module;
    if (!GenerateModule(sub, module)) return false;
    project.modules.push_back(std::move(module));
    for (const A2lBlock& inner : inside)
        for (const A2lBlock& m : inner.subBlocks)
            if (m.name == "MODULE" && !appendModule(m, project)) return false;
    return true;
}

bool A2LParser::GenerateModule(const A2lBlock& block, A2lModule& module) {
    const auto& p = block.params;
    if (p.size() < static_cast<std::size_t>(A2lRequiredParams("MODULE"))) {
        if (p.size() == 1)
            logError("A2LParser::GenerateModule", 670, "[Line %d] Parse %.*s error, loss params!", block.line,
                     Len(p[0]), p[0].data());
        return false;
    }
    std::unique_ptr<UnitCompletion> units;
    if (block.prepared >= 0 && static_cast<std::size_t>(block.prepared) < prepared_.size()) {
        PreparedModule& prepared = prepared_[static_cast<std::size_t>(block.prepared)];
        module = std::move(prepared.module);
        units = std::move(prepared.units);
        for (const HeldLine& held : prepared.lines)
            logError(held.function, held.sourceLine, "%s", held.message.c_str());
        prepared.lines = {};
        for (A2lReadNote& note : prepared.notes) tokenizer_.notes().add(std::move(note));
        prepared.notes = {};
    }
    module.name = p[0];
    module.longIdentifier = p[1];
    if (!module.texts) module.texts = std::make_shared<A2lTextStore>();
    const A2lTextStore::Scope scope(module.texts.get());
    for (const A2lBlock& sub : block.subBlocks) generateModuleItem(sub, module);
    moduleUnits_.push_back(std::move(units));  // the project keeps the module next
    return true;
}

void A2LParser::generateModuleItem(const A2lBlock& sub, A2lModule& m) {
    const std::string_view n = sub.name;
    if (n == "A2ML") {
        // the raw A2ML text is not part of the model
    } else if (n == "AXIS_PTS") {
        if (!appendGenerated(&A2LParser::GenerateAxisPts, sub, m.axisPtses)) noteNotRead(sub);
    } else if (n == "CHARACTERISTIC") {
        if (!appendGenerated(&A2LParser::GenerateCharacteristic, sub, m.characteristics)) noteNotRead(sub);
    } else if (n == "MEASUREMENT") {
        if (!appendGenerated(&A2LParser::GenerateMeasurement, sub, m.measurements)) noteNotRead(sub);
    } else if (n == "COMPU_METHOD") {
        if (!appendGenerated(&A2LParser::GenerateCompuMethod, sub, m.compuMethods)) noteNotRead(sub);
    } else if (n == "GROUP") {
        if (!appendGenerated(&A2LParser::GenerateGroup, sub, m.groups)) noteNotRead(sub);
    } else if (n == "MOD_PAR") {
        GenerateModPar(sub, m.modPar);
    } else if (n == "MOD_COMMON") {
        GenerateModCommon(sub, m.modCommon);
    } else if (n == "RECORD_LAYOUT") {
        if (!appendGenerated(&A2LParser::GenerateRecordLayout, sub, m.recordLayouts)) noteNotRead(sub);
    } else if (n == "IF_DATA") {
        if (!appendGenerated(&A2LParser::GenerateIfData, sub, m.ifDatas)) noteNotRead(sub);
        GenerateAsap1bCcp(sub, m.asap1bCCP);
        GenerateAsap1bXcp(sub, m.asap1bXCP);
    } else if (n == "COMPU_TAB") {
        if (!appendGenerated(&A2LParser::GenerateCompuTab, sub, m.compuTables)) noteNotRead(sub);
    } else if (n == "COMPU_VTAB") {
        if (!appendGenerated(&A2LParser::GenerateCompuVTab, sub, m.compuVTables)) noteNotRead(sub);
    } else if (n == "COMPU_VTAB_RANGE") {
        if (!appendGenerated(&A2LParser::GenerateCompuVTabRange, sub, m.compuVTabRanges)) noteNotRead(sub);
    }
}

bool A2LParser::completeModel(A2lAsap2& model) {
    auto& modules = model.project.modules;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const A2lTextStore::Scope scope(modules[i].texts.get());
        if (i < moduleUnits_.size() && moduleUnits_[i]) {
            moduleUnits_[i]->finish(modules[i]);
        } else {
            UnitCompletion::completeModule(modules[i]);
        }
    }
    return true;
}

const A2lCompuMethod* FindCompuMethod(const A2lModule& module, std::string_view name) {
    if (name == "NO_COMPU_METHOD") return nullptr;
    for (const A2lCompuMethod& method : module.compuMethods)
        if (method.name == name) return &method;
    return nullptr;
}

// ---- file ---------------------------------------------------------------------------

namespace {

// Anonymous memory that holds the file's bytes, read in (not a mapping of the file, which
// would fault the reader if the file shrank on disk meanwhile): its pages can be handed back
// to the system once read, and a large file fills huge pages, a few faults for the whole text.
// Reads [from, to) of the file to `data` + from; the bytes read, fewer at the file's end.
std::size_t ReadRange(int fd, char* data, std::size_t from, std::size_t to) {
    std::size_t at = from;
    while (at < to) {
        const ssize_t n = ::pread(fd, data + at, to - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
    }
    return at - from;
}

class FileBuffer {
public:
    bool load(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
        if (ok) {
            ok = block_.allocate(static_cast<std::size_t>(st.st_size));
            data_ = block_.data();
            capacity_ = block_.capacity();
        }
        if (ok) size_ = readAll(fd);
        ::close(fd);
        return ok && size_ > 0;
    }
    // Hands back the memory below `offset`, a huge page at a time.
    void release(std::size_t offset) { block_.letGo(offset); }
    // Hands back the whole of it: the bytes are not looked at again.
    void drop() {
        block_ = A2lPageBlock();
        data_ = nullptr;
    }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    // Where the text ends: at the first NUL byte, else with the bytes read.
    std::size_t textEnd() const { return std::min(textEnd_, size_); }
    bool hasNul() const { return textEnd_ < size_; }
    // Whether a byte above 0x7F stands before the text's end: only then may a text need decoding.
    bool hasHighByte() const { return firstHigh_ < textEnd(); }

private:
    // A large file is read in parts side by side: the system fills fresh memory and copies
    // into it about as long as the reader takes for the whole text. A file that shrank
    // meanwhile gives what is left up to the first part that came short.
    std::size_t readAll(int fd) {
        constexpr std::size_t kParts = 4;
        constexpr std::size_t kPartsFrom = std::size_t{16} << 20;
        const std::size_t parts = capacity_ >= kPartsFrom ? kParts : 1;
        const std::size_t step = (capacity_ / parts + A2lPages::kMapFrom - 1) / A2lPages::kMapFrom * A2lPages::kMapFrom;
        std::size_t got[kParts] = {};
        const void* nul[kParts] = {};
        const char* high[kParts] = {};
        auto part = [&](std::size_t k) {
            const std::size_t from = std::min(capacity_, k * step);
            const std::size_t to = k + 1 == parts ? capacity_ : std::min(capacity_, from + step);
            got[k] = ReadRange(fd, data_, from, to);
            // Looked for here, side by side.
            nul[k] = std::memchr(data_ + from, '\0', got[k]);
            high[k] = A2lFindHighByte(data_ + from, got[k]);
            return to - from;
        };
        std::vector<std::thread> readers;
        for (std::size_t k = 1; k < parts; ++k) {
            try {
                readers.emplace_back(part, k);
            } catch (const std::system_error&) {
                part(k);  // no thread to be had: read here
            }
        }
        const std::size_t first = part(0);
        for (std::thread& t : readers) t.join();
        std::size_t total = got[0];
        textEnd_ = nul[0] ? static_cast<std::size_t>(static_cast<const char*>(nul[0]) - data_) : kNoNul;
        firstHigh_ = high[0] ? static_cast<std::size_t>(high[0] - data_) : kNoNul;
        if (got[0] < first) return total;
        for (std::size_t k = 1; k < parts; ++k) {
            const std::size_t from = std::min(capacity_, k * step);
            const std::size_t to = k + 1 == parts ? capacity_ : std::min(capacity_, from + step);
            total += got[k];
            if (nul[k] && textEnd_ == kNoNul) textEnd_ = static_cast<std::size_t>(static_cast<const char*>(nul[k]) - data_);
            if (high[k] && firstHigh_ == kNoNul) firstHigh_ = static_cast<std::size_t>(high[k] - data_);
            if (got[k] < to - from) break;
        }
        return total;
    }

    static constexpr std::size_t kNoNul = ~std::size_t{0};

    A2lPageBlock block_;
    char* data_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
    std::size_t textEnd_ = kNoNul;
    std::size_t firstHigh_ = kNoNul;
};

}  // namespace

A2lResultCode ParseA2lFile(const std::string& path, A2lAsap2& model, A2lReadNotes* notes) {
    FileBuffer file;
    if (!file.load(path)) return A2lResultCode::FILE_ACCESS;
    const std::string_view bytes(file.data(), file.size());
    std::size_t mark = 0;
    A2lFileText::FormOf(bytes, &mark);
    A2lFileText text;
    const A2lFileText::Known known{file.hasNul() ? file.textEnd() : std::string_view::npos, file.hasHighByte()};
    if (!text.read(bytes, &known, [&file](std::size_t offset) { file.release(offset); }))
        return RefuseForm(text, model, notes);
    A2LParser parser;
    parser.setChoice(text.choice(), text.otherRuns());
    std::function<void(std::size_t)> consumed;
    if (text.made()) {
        file.drop();  // the text is a copy: the bytes are done with
        consumed = [&text](std::size_t pos) { text.letGo(pos); };
    } else {
        consumed = [&file, mark](std::size_t pos) { file.release(pos + mark); };
    }
    const A2lResultCode result = parser.parse(text.text(), std::move(consumed), true);
    model = std::move(parser.model());
    if (notes) {
        *notes = std::move(parser.notes());
        NoteFileText(text, *notes);
    }
    return result;
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = false;
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && std::fseek(f, 0, SEEK_SET) == 0) {
            text.resize(static_cast<std::size_t>(size));
            std::size_t got = std::fread(text.data(), 1, text.size(), f);
            text.resize(got);
            ok = got > 0;
        }
    }
    std::fclose(f);
    if (!ok) {
        text.clear();
        return false;
    }
    text.erase(0, text.size() - plat::WithoutUtf8Mark(text).size());
    return true;
}
