#include "foundation/TinyXML.h"

#include "foundation/Utility.h"

#include <sys/stat.h>

CTinyXML::CTinyXML(const std::wstring& path) {
    if (path.empty()) return;
    // File names on Linux are UTF-8 bytes; the content stays in the legacy code page.
    const std::string native = PathToNative(path);
    // Only a regular file: the parser takes a folder's size for its length and
    // asks for more memory than there is.
    struct stat st {};
    const bool regular = ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || !doc_.LoadFile(native, TIXML_ENCODING_LEGACY)) {
        // A failed parse may leave half a tree behind: start from nothing.
        doc_.Clear();
        doc_.InsertEndChild(TiXmlDeclaration("1.0", "GB2312", ""));
    }
}

CTinyXML::~CTinyXML() = default;

TiXmlElement* CTinyXML::FirstChildElement(TiXmlNode* node, const std::wstring& name) {
    if (!node) return nullptr;
    return node->FirstChildElement(WideToAcpString(name));
}

TiXmlElement* CTinyXML::NextSiblingElement(TiXmlNode* node, const std::wstring& name) {
    if (!node) return nullptr;
    return node->NextSiblingElement(WideToAcpString(name));
}

std::wstring CTinyXML::GetText(const TiXmlElement* element) {
    if (!element) return std::wstring();
    const char* text = element->GetText();
    return text ? AcpToWideString(text) : std::wstring();
}

std::wstring CTinyXML::GetValue(const TiXmlNode* node) {
    if (!node) return std::wstring();
    return AcpToWideString(node->ValueStr());
}

std::wstring CTinyXML::GetAttribute(const TiXmlElement* element, const std::wstring& name) {
    if (!element) return std::wstring();
    const char* value = element->Attribute(WideToAcpString(name).c_str());
    return value ? AcpToWideString(value) : std::wstring();
}
