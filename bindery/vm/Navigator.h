#pragma once
// The road from view-model code to the user: handlers registered by name serve
// requests (message boxes, pickers, input dialogs, pages) synchronously.
#include <map>
#include <string>
#include <vector>

#include "bindery/base/Export.h"
#include "bindery/base/RefObj.h"
#include "bindery/base/Value.h"

namespace vm {

class BINDERY_API NavigatorRequest : public base::RefObj<NavigatorRequest> {
public:
    explicit NavigatorRequest(const std::string& target);
    ~NavigatorRequest() override;

    // Handlers deliver their answer here.
    virtual void OnResult(const base::Value& value);

    // x and y are -1 unless both are present; the flag is left alone when absent.
    void GetPos(int& x, int& y, bool& atCursor) const;
    void SetPos(int x, int y, bool atCursor);
    // Both outputs are left alone unless "w" and "h" are present.
    void GetWindowSize(int& w, int& h) const;
    void SetWindowSize(int w, int h);
    // "target name=text name=text ... " for logs.
    std::string ToString() const;

    std::string target;
    std::map<std::string, base::Value> args;
    base::Value result;
};

class BINDERY_API NavigatorHandler {
public:
    NavigatorHandler();
    // Registers itself under name (when not empty) ...
    explicit NavigatorHandler(const std::string& name);
    // ... and unregisters that name when destroyed.
    virtual ~NavigatorHandler();
    virtual bool OnRequest(NavigatorRequest* request);

    const std::string& GetName() const { return name_; }

private:
    std::string name_;
};

class BINDERY_API Navigator {
public:
    static Navigator* GetInstance();
    static bool RegisterHandler(const std::string& name, NavigatorHandler* handler);
    static bool UnRegisterHandler(const std::string& name);
    static bool HasHandler(const std::string& name);
    // The caller keeps its reference of request.
    static bool To(NavigatorRequest* request);
    static bool To(const std::string& target);

    static bool Info(const std::string& title, const std::string& content, bool atCursor = false, int x = -1,
                     int y = -1);
    static bool Warn(const std::string& title, const std::string& content, bool atCursor = false, int x = -1,
                     int y = -1);
    static bool Confirm(const std::string& title, const std::string& content, bool atCursor = false, int x = -1,
                        int y = -1);
    static bool Toast(const std::string& content, unsigned int timeoutMs = 3000, bool defaultButton = false);
    static bool InputText(const std::string& title, const std::string& label, std::string& text);
    static bool InputInt(const std::string& title, const std::string& label, int& value, int min, int max);
    static bool InputFloat(const std::string& title, const std::string& label, double& value, double min, double max);
    static bool PickDir(const std::string& title, std::string& folder);
    static bool PickColor(const std::string& title, std::string& colour);
    static bool PickFile(const std::string& title, const std::string& filter, std::string& path, bool forSave);
    // An answer that is a list of paths (see PathListOf) reaches this form
    // joined by newlines; the list form below keeps every path apart.
    static bool PickFiles(const std::string& title, const std::string& filter, std::string& paths);
    static bool PickFiles(const std::string& title, const std::string& filter, std::vector<std::string>& paths);

    std::map<std::string, NavigatorHandler*> handlers;  // not owned

private:
    Navigator() = default;
    static Navigator* instance;
};

// The answer of a pick of several files: every path, in order, owned by the value.
BINDERY_API base::Value MakePathList(const std::vector<std::string>& paths);
// The paths of such an answer; false (out emptied) for any other value.
BINDERY_API bool PathListOf(const base::Value& value, std::vector<std::string>& out);

}  // namespace vm
