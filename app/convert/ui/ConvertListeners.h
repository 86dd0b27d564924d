#pragma once
// What the conversion page and its panels tell each other: the lower panels
// receive texts and source files, every panel follows a language change.
#include "recfiles/framexport/FrameXport.h"

#include <string>

class IOnDataRecvListener {
public:
    // A line for the message log.
    virtual void OnRecvText(const std::wstring& text) { (void)text; }
    // A source file the scan found.
    virtual void OnRecvFileInfo(const SourceFileInfo& entry) { (void)entry; }

protected:
    ~IOnDataRecvListener() = default;
};

class IOnUpdateLangListener {
public:
    virtual void OnUpdateLang() = 0;

protected:
    ~IOnUpdateLangListener() = default;
};
