/*
 * Turns a function name and text arguments into one self-contained script and hands it to the web
 * page that CWebPage points to. BuildScriptCall checks the name and encodes name and arguments as
 * JSON; CallScript sends what it returns and gives up on an empty string. SetDocument has to come
 * first, since without a page a call returns false.
 */
#include "trackview/WebPage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QWebEnginePage>

namespace trackview {

namespace {
bool IsIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        // A digit passes only after the first character: a1 is accepted, 1a is not.
        if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
    }
    return true;
}

std::string Json(const QJsonArray& a) {
    return QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}
}  // namespace

std::string BuildScriptCall(const std::string& function, const std::vector<std::string>& args) {
    if (!IsIdentifier(function)) return std::string();
    QJsonArray list;
    for (const std::string& a : args) list.append(QString::fromStdString(a));
    // The name travels as a JSON string too: only window[name] is looked up.
    const std::string name = Json(QJsonArray{QString::fromStdString(function)});
    return "(function(){var f=window[" + name + "[0]];if(typeof f!=='function')return {ok:false};" +
           "var r=f.apply(window," + Json(list) + ");return {ok:true,value:(r===undefined?null:r)};})()";
}

bool CWebPage::SetDocument(QWebEnginePage* page) {
    // The QPointer turns null when the page is destroyed, so later calls return false instead of
    // using a dead page.
    page_ = page;
    return page != nullptr;
}

bool CWebPage::CallScript(const std::string& function, const std::vector<std::string>& args) {
    return CallScript(function, args, nullptr);
}

bool CWebPage::CallScript(const std::string& function, const std::vector<std::string>& args,
                          std::function<void(const QVariant&)> result) {
    if (page_.isNull()) return false;
    const std::string script = BuildScriptCall(function, args);
    if (script.empty()) return false;
    if (result)
        page_->runJavaScript(QString::fromStdString(script), [result](const QVariant& v) {
            const QVariantMap answer = v.toMap();
            // An answer that is no map reads as an empty one, so ok is false and the receiver gets
            // an invalid variant.
            result(answer.value(QStringLiteral("ok")).toBool() ? answer.value(QStringLiteral("value")) : QVariant());
        });
    else
        page_->runJavaScript(QString::fromStdString(script));
    // True means the script was handed over, not that the function ran.
    return true;
}

}  // namespace trackview
