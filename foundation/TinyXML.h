#pragma once
// A thin owner of one TinyXML document that trades names and texts with the
// rest of the program as wide strings. The document's bytes are taken in the
// legacy 8-bit code page. Element and node pointers handed out belong to the
// document and stay valid while the CTinyXML object lives.
#include <tinyxml.h>

#include <string>

class CTinyXML {
public:
    // Loads the file at `path` (empty: an empty document). When loading fails the
    // document holds only a declaration (version "1.0", encoding "GB2312").
    explicit CTinyXML(const std::wstring& path = std::wstring());
    virtual ~CTinyXML();
    CTinyXML(const CTinyXML&) = delete;
    CTinyXML& operator=(const CTinyXML&) = delete;

    TiXmlDocument* GetDocument() { return &doc_; }
    // The document's first element, or null.
    TiXmlElement* RootElement() { return doc_.RootElement(); }

    // The first child element of `node` named `name`; null for a null node or none.
    static TiXmlElement* FirstChildElement(TiXmlNode* node, const std::wstring& name);
    // The next sibling element of `node` named `name`; null for a null node or none.
    static TiXmlElement* NextSiblingElement(TiXmlNode* node, const std::wstring& name);
    // The element's text when its first child is a text node, else empty.
    static std::wstring GetText(const TiXmlElement* element);
    // The node's name (an element's tag); empty for a null node.
    static std::wstring GetValue(const TiXmlNode* node);
    // The attribute's value; empty for a null element or a missing attribute.
    static std::wstring GetAttribute(const TiXmlElement* element, const std::wstring& name);

private:
    TiXmlDocument doc_;
};
