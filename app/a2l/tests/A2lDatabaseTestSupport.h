#pragma once
// Helpers of the signal database tests: loading a module body and naming components.
#include <string>
#include <vector>

#include "A2lTestSupport.h"
#include "app/a2l/A2lDatabase.h"

namespace a2ldbtest {

// Loads `body` as the content of module "M"; the error lines written meanwhile go to `log`.
inline A2lResultCode LoadModule(A2lDatabase& db, const std::string& body,
                                std::vector<a2ltest::LoggedLine>* log = nullptr) {
    a2ltest::LogCapture capture;
    const A2lResultCode rc = db.loadText(a2ltest::WrapModule(body));
    if (log) *log = capture.lines();
    return rc;
}

// Loads the body and expects success.
inline void Load(A2lDatabase& db, const std::string& body) {
    ASSERT_EQ(LoadModule(db, body), A2lResultCode::OK) << body;
}

inline std::vector<std::string> ComponentNames(const A2lSignalNode* node) {
    std::vector<std::string> out;
    if (node)
        for (const auto& c : node->components) out.push_back(c->name);
    return out;
}

// A characteristic of `type` at `address` with the given layout and extra keywords/blocks.
inline std::string Characteristic(const std::string& name, const std::string& type, const std::string& address,
                                  const std::string& layout, const std::string& extra = "") {
    return "/begin CHARACTERISTIC " + name + " \"" + name + " text\" " + type + " " + address + " " + layout +
           " 0 NO_COMPU_METHOD 0 255 " + extra + " /end CHARACTERISTIC\n";
}

inline std::string Measurement(const std::string& name, const std::string& dataType, const std::string& extra = "",
                               const std::string& conversion = "NO_COMPU_METHOD") {
    return "/begin MEASUREMENT " + name + " \"" + name + " text\" " + dataType + " " + conversion + " 0 0 -100 100 " +
           extra + " /end MEASUREMENT\n";
}

}  // namespace a2ldbtest
