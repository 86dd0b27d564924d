#pragma once
// The export library framexport, loaded at run time from the program folder
// (libframexport.so) and asked for its conversion manager through
// GetTransInstance. It is never unloaded: managers it made may live until exit.
#include "recfiles/framexport/FrameXport.h"

#include <functional>
#include <memory>
#include <string>

// Makes a conversion manager, or null with the reason in *error.
using FrameXportFactory = std::function<IFrameXport*(std::string* error)>;

class CFrameXportModule {
public:
    // Loads the library at path; never null, IsLoaded tells whether it and its
    // entry were found, Error why not.
    static std::shared_ptr<CFrameXportModule> Load(const std::string& path);
    // libframexport.so in the program folder, loaded once for the process.
    static std::shared_ptr<CFrameXportModule> LoadDefault();

    bool IsLoaded() const { return m_entry != nullptr; }
    // The loader's reason (dlerror) when the library or its entry is missing.
    const std::string& Error() const { return m_error; }

    // A new manager (the caller releases it with IFrameXport::Release).
    IFrameXport* CreateManager(std::string* error) const;
    // A factory that keeps this module alive.
    static FrameXportFactory Factory(std::shared_ptr<CFrameXportModule> module);

private:
    CFrameXportModule() = default;

    GetTransInstanceFn m_entry = nullptr;
    std::string m_error;
};
