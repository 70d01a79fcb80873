// The XML DOM subset the data object uses, created through the class registry like the platform's
// DOM: a document that makes elements, loads a file and tells why a load failed, and elements
// that give their XML text. Built on Qt's XML module.
#pragma once
#include "platform/Com.h"

inline constexpr plat::CLSID CLSID_DOMDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr plat::IID IID_IXMLDOMDocument = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
inline constexpr plat::IID IID_IXMLDOMElement = {0x3B8E0C52, 0x9D41, 0x4F6A, {0x8E, 0x27, 0x51, 0xC9, 0x0A, 0x6D, 0xB3, 0x14}};

class IXMLDOMElement : public plat::IUnknown {
public:
    virtual plat::HRESULT get_xml(plat::BSTR* text) = 0;
    virtual plat::HRESULT get_tagName(plat::BSTR* name) = 0;

protected:
    ~IXMLDOMElement() = default;
};

class IXMLDOMDocument : public plat::IUnknown {
public:
    virtual plat::HRESULT createElement(const char16_t* name, IXMLDOMElement** out) = 0;
    // A local file path (Windows or Linux form) as a VT_BSTR: S_OK when it parsed, S_FALSE when
    // it did not (or cannot be read); E_INVALIDARG for another VARIANT type.
    virtual plat::HRESULT load(const plat::VARIANT& source, plat::VARIANT_BOOL* succeeded) = 0;
    virtual plat::HRESULT get_parseError(plat::BSTR* srcText, plat::BSTR* reason, plat::LONG* line) = 0;
    // S_FALSE and null while nothing is loaded.
    virtual plat::HRESULT get_documentElement(IXMLDOMElement** out) = 0;

protected:
    ~IXMLDOMDocument() = default;
};

// Registers the DOM document class (idempotent); UnregisterXmlDomClass takes it away (a system
// without the DOM).
void RegisterXmlDomClass();
void UnregisterXmlDomClass();
