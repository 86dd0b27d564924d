/*
 * Carries requests from calling code to handlers looked up by name in one process-wide registry,
 * and brings answers back. The convenience calls share one path: Raise builds a NavigatorRequest,
 * To finds the handler and runs its OnRequest, the handler leaves its answer through OnResult, and
 * a per-call function copies it into the caller's variable. A handler must be registered before
 * its name is requested, and outputs change only when it returns true. Several paths travel as a
 * list object inside a base::Value, recognised by its address in a second process-wide set.
 */
#include "bindery/vm/Navigator.h"

#include <set>

#include "bindery/base/Log.h"

namespace vm {

Navigator* Navigator::instance = nullptr;

// ---- requests ---------------------------------------------------------------

NavigatorRequest::NavigatorRequest(const std::string& t) : target(t) {}
NavigatorRequest::~NavigatorRequest() {}

void NavigatorRequest::OnResult(const base::Value& value) { result = value; }

void NavigatorRequest::GetPos(int& x, int& y, bool& atCursor) const {
    auto ix = args.find("x"), iy = args.find("y");
    // The position counts as a pair: x = 10 without a y gives -1, -1.
    if (ix != args.end() && iy != args.end()) {
        x = ix->second.I32();
        y = iy->second.I32();
    } else {
        x = -1;
        y = -1;
    }
    auto ic = args.find("at_cursor_pos");
    if (ic != args.end()) atCursor = ic->second.Bool();
}

void NavigatorRequest::SetPos(int x, int y, bool atCursor) {
    args["x"] = base::Value(x);
    args["y"] = base::Value(y);
    args["at_cursor_pos"] = base::Value(atCursor);
}

void NavigatorRequest::GetWindowSize(int& w, int& h) const {
    auto iw = args.find("w"), ih = args.find("h");
    if (iw == args.end() || ih == args.end()) return;
    w = iw->second.I32();
    h = ih->second.I32();
}

void NavigatorRequest::SetWindowSize(int w, int h) {
    args["w"] = base::Value(w);
    args["h"] = base::Value(h);
}

std::string NavigatorRequest::ToString() const { return target + " " + base::ParamsText(args); }

// ---- handlers ---------------------------------------------------------------

NavigatorHandler::NavigatorHandler() {}

NavigatorHandler::NavigatorHandler(const std::string& name) {
    // Only the base part exists at this point, so a request arriving before the derived
    // constructor runs gets the base OnRequest and its false.
    if (!name.empty()) Navigator::RegisterHandler(name, this);
    name_ = name;
}

NavigatorHandler::~NavigatorHandler() {
    if (!name_.empty()) Navigator::UnRegisterHandler(name_);
}

// The default declines, so To reports false until a derived class overrides this.
bool NavigatorHandler::OnRequest(NavigatorRequest*) { return false; }

// ---- registry -----------------------------------------------------------------

Navigator* Navigator::GetInstance() {
    // Built on first use, so handlers that are static objects can register during start-up in
    // whatever order they are constructed.
    if (!instance) instance = new Navigator();
    return instance;
}

bool Navigator::RegisterHandler(const std::string& name, NavigatorHandler* handler) {
    BINDERY_CHECK_TEXT(name.size() && handler != NULL, "target.size() && handler != NULL", false);
    // A second registration under the same name replaces the first. The map does not keep the
    // handler alive, so one registered by hand must be unregistered by its owner before it is
    // destroyed.
    GetInstance()->handlers[name] = handler;
    return true;
}

bool Navigator::UnRegisterHandler(const std::string& name) {
    BINDERY_CHECK_TEXT(name.size(), "target.size()", false);
    // Erasing an absent name still counts as success.
    GetInstance()->handlers.erase(name);
    return true;
}

bool Navigator::HasHandler(const std::string& name) {
    BINDERY_CHECK_TEXT(name.size(), "target.size()", false);
    return GetInstance()->handlers.count(name) > 0;
}

bool Navigator::To(NavigatorRequest* request) {
    if (!request) return false;
    Navigator* navigator = GetInstance();
    auto iter = navigator->handlers.find(request->target);
    BINDERY_CHECK_TEXT(iter != navigator->handlers.end(), "iter != navigator->handlers.end()", false);
    return iter->second->OnRequest(request);
}

bool Navigator::To(const std::string& target) {
    // The request and any result in it are released after dispatch, so this form suits targets
    // whose answer is only the returned true or false.
    NavigatorRequest* request = new NavigatorRequest(target);
    bool ok = To(request);
    request->Unref();
    return ok;
}

// ---- convenience calls ----------------------------------------------------------

namespace {

// Builds the request, dispatches it and hands back the answer when the handler
// reports success; the request is released in every case.
template <typename F>
bool Raise(const std::string& target, std::initializer_list<std::pair<const char*, base::Value>> args, F onSuccess) {
    NavigatorRequest* request = new NavigatorRequest(target);
    for (const auto& [name, value] : args) request->args[name] = value;
    bool ok = Navigator::To(request);
    // The callback gets a reference into the request, so it must run before Unref. On failure it
    // is not called and the caller's variables keep their values.
    if (ok) onSuccess(request->result);
    request->Unref();
    return ok;
}

void Ignore(const base::Value&) {}

std::string TextOf(const base::Value& v) {
    // A std::string cannot be built from a null pointer, so a value giving none reads as empty
    // text.
    const char* s = v.Str();
    return s ? s : "";
}

bool MessageBox(const char* target, const std::string& title, const std::string& content, bool atCursor, int x,
                int y) {
    // The result is ignored, so the user's choice in Confirm reaches the caller only as the
    // handler's return value.
    return Raise(target,
                 {{"title", base::Value(title.c_str())},
                  {"content", base::Value(content.c_str())},
                  {"x", x},
                  {"y", y},
                  {"at_cursor_pos", base::Value(atCursor)}},
                 Ignore);
}

}  // namespace

bool Navigator::Info(const std::string& title, const std::string& content, bool atCursor, int x, int y) {
    return MessageBox("info", title, content, atCursor, x, y);
}

bool Navigator::Warn(const std::string& title, const std::string& content, bool atCursor, int x, int y) {
    return MessageBox("warn", title, content, atCursor, x, y);
}

bool Navigator::Confirm(const std::string& title, const std::string& content, bool atCursor, int x, int y) {
    return MessageBox("confirm", title, content, atCursor, x, y);
}

bool Navigator::Toast(const std::string& content, unsigned int timeoutMs, bool defaultButton) {
    // The timeout is widened to long long, as an unsigned value above 2147483647 does not fit a
    // 32-bit int.
    return Raise("toast",
                 {{"content", base::Value(content.c_str())},
                  {"timeout", base::Value(static_cast<long long>(timeoutMs))},
                  {"default", base::Value(defaultButton)}},
                 Ignore);
}

bool Navigator::InputText(const std::string& title, const std::string& label, std::string& text) {
    return Raise("input_text",
                 {{"title", base::Value(title.c_str())},
                  {"label", base::Value(label.c_str())},
                  {"default", base::Value(text.c_str())}},
                 [&](const base::Value& r) { text = TextOf(r); });
}

bool Navigator::InputInt(const std::string& title, const std::string& label, int& value, int min, int max) {
    // The range is passed on for the handler to apply; the answer is stored as it comes back.
    return Raise("input_int",
                 {{"title", base::Value(title.c_str())},
                  {"label", base::Value(label.c_str())},
                  {"min", min},
                  {"max", max},
                  {"default", value}},
                 [&](const base::Value& r) { value = r.I32(); });
}

bool Navigator::InputFloat(const std::string& title, const std::string& label, double& value, double min,
                           double max) {
    return Raise("input_float",
                 {{"title", base::Value(title.c_str())},
                  {"label", base::Value(label.c_str())},
                  {"min", min},
                  {"max", max},
                  {"default", value}},
                 [&](const base::Value& r) { value = r.F64(); });
}

bool Navigator::PickDir(const std::string& title, std::string& folder) {
    return Raise("pick_dir", {{"title", base::Value(title.c_str())}, {"default", base::Value(folder.c_str())}},
                 [&](const base::Value& r) { folder = TextOf(r); });
}

bool Navigator::PickColor(const std::string& title, std::string& colour) {
    return Raise("pick_color", {{"title", base::Value(title.c_str())}, {"default", base::Value(colour.c_str())}},
                 [&](const base::Value& r) { colour = TextOf(r); });
}

bool Navigator::PickFile(const std::string& title, const std::string& filter, std::string& path, bool forSave) {
    // Shares the target pick_file with both PickFiles forms; the handler tells one path from
    // several by pick_files.
    return Raise("pick_file",
                 {{"title", base::Value(title.c_str())},
                  {"for_save", base::Value(forSave)},
                  {"mime_types", base::Value(filter.c_str())},
                  {"default", base::Value(path.c_str())},
                  {"pick_files", base::Value(false)}},
                 [&](const base::Value& r) { path = TextOf(r); });
}

bool Navigator::PickFiles(const std::string& title, const std::string& filter, std::string& paths) {
    return Raise("pick_file",
                 {{"title", base::Value(title.c_str())},
                  {"mime_types", base::Value(filter.c_str())},
                  {"default", base::Value(paths.c_str())},
                  {"for_save", base::Value(false)},
                  {"pick_files", base::Value(true)}},
                 [&](const base::Value& r) {
                     std::vector<std::string> list;
                     if (!PathListOf(r, list)) {
                         paths = TextOf(r);
                         return;
                     }
                     paths.clear();
                     // The newline goes before every path but the first: the list a, b gives a,
                     // newline, b, with none at the end.
                     for (size_t i = 0; i < list.size(); ++i) paths += (i ? "\n" : "") + list[i];
                 });
}

bool Navigator::PickFiles(const std::string& title, const std::string& filter, std::vector<std::string>& paths) {
    // Only one start value can be sent: the first path of the incoming list, or empty text when
    // there is none.
    std::string start = paths.empty() ? std::string() : paths.front();
    return Raise("pick_file",
                 {{"title", base::Value(title.c_str())},
                  {"mime_types", base::Value(filter.c_str())},
                  {"default", base::Value(start.c_str())},
                  {"for_save", base::Value(false)},
                  {"pick_files", base::Value(true)}},
                 [&](const base::Value& r) {
                     // PathListOf has emptied paths even when it returns false, so the single path
                     // below ends up alone in the list.
                     if (PathListOf(r, paths)) return;
                     // A handler that answers one path as text.
                     std::string one = TextOf(r);
                     if (!one.empty()) paths.push_back(one);
                 });
}

// ---- path lists ------------------------------------------------------------------

namespace {

typedef std::vector<std::string> PathList;

// The lists alive in values of this process: only these are read as lists,
// whatever other object a value may own.
std::set<const void*>& LiveLists() {
    // Allocated and never freed, so that values destroyed during static destruction can still
    // erase their entries.
    static std::set<const void*>* lists = new std::set<const void*>();
    return *lists;
}

// Gives base::Value the means to copy and free a list it holds: op 1 returns a new registered
// copy, any other op destroys the list.
void* ManagePathList(void* object, int op) {
    PathList* list = static_cast<PathList*>(object);
    if (op == 1) {
        PathList* copy = new PathList(*list);
        LiveLists().insert(copy);
        return copy;
    }
    // Removed before the memory is freed, since a later object could get the same address and
    // would then pass for a list.
    LiveLists().erase(list);
    delete list;
    return nullptr;
}

}  // namespace

base::Value MakePathList(const std::vector<std::string>& paths) {
    PathList* list = new PathList(paths);
    LiveLists().insert(list);
    base::Value v;
    // The value takes over the list, which is later freed through ManagePathList, so there is no
    // delete here.
    v.Object(list, ManagePathList);
    return v;
}

bool PathListOf(const base::Value& value, std::vector<std::string>& out) {
    out.clear();
    const void* object = value.Object();
    // The address check must come before the cast: an object of another kind held by a value has
    // no PathList layout.
    if (!object || !LiveLists().count(object)) return false;
    out = *static_cast<const PathList*>(object);
    return true;
}

}  // namespace vm
