#pragma once
// Drives the map page: calls its global script functions by name. The page
// gets every argument as a JSON-encoded string, never as script source, so no
// text from a track file can change what the page runs.
#include <QPointer>
#include <QVariant>

#include <functional>
#include <string>
#include <vector>

class QWebEnginePage;

namespace trackview {

// What the viewer needs of the page; tests put a recorder in its place.
class ITrackPage {
public:
    virtual ~ITrackPage() = default;
    // False when no page is loaded or the name is not a plain identifier. The
    // call runs asynchronously; a function the page lacks is skipped there.
    virtual bool CallScript(const std::string& function, const std::vector<std::string>& args) = 0;
    bool CallScript(const std::string& function) { return CallScript(function, {}); }
    bool CallScript(const std::string& function, const std::string& a1, const std::string& a2) {
        return CallScript(function, {a1, a2});
    }
    bool CallScript(const std::string& function, const std::string& a1, const std::string& a2,
                    const std::string& a3, const std::string& a4) {
        return CallScript(function, {a1, a2, a3, a4});
    }
};

// The script source of one call: the function is looked up on the page's
// window by its JSON-encoded name and applied to the JSON-encoded arguments;
// the result is {ok, value}, ok false when the page lacks the function. Empty for a name that is not an
// identifier.
std::string BuildScriptCall(const std::string& function, const std::vector<std::string>& args);

class CWebPage : public ITrackPage {
public:
    // Keeps the loaded document (page); false for null.
    bool SetDocument(QWebEnginePage* page);
    bool HasDocument() const { return !page_.isNull(); }

    using ITrackPage::CallScript;
    bool CallScript(const std::string& function, const std::vector<std::string>& args) override;
    // As above; result receives the function's return value once it ran
    // (an invalid variant when the page lacks the function).
    bool CallScript(const std::string& function, const std::vector<std::string>& args,
                    std::function<void(const QVariant&)> result);

private:
    QPointer<QWebEnginePage> page_;
};

}  // namespace trackview
