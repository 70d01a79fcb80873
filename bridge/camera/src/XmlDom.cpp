// The DOM document and element on Qt's XML module.
#include "camera/XmlDom.h"
#include "devices/ComObject.h"
#include "platform/ComClasses.h"
#include "platform/Files.h"
#include <QDomDocument>
#include <QFile>
#include <QString>
#include <QTextStream>
#include <new>

namespace {

QString ToQString(const char16_t* text) { return text != nullptr ? QString::fromUtf16(text) : QString(); }

plat::BSTR ToBstr(const QString& text) {
    return plat::SysAllocStringLen(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::uint32_t>(text.size()));
}

class DomElement final : public dshow::ComObject, public IXMLDOMElement {
public:
    explicit DomElement(QDomDocument document, QDomElement element)
        : document_(std::move(document)), element_(std::move(element)) {}
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        const bool known = iid == dshow::kIID_IUnknown || iid == IID_IXMLDOMElement;
        return Answer(out, known ? static_cast<IXMLDOMElement*>(this) : nullptr);
    }
    plat::ULONG AddRef() override { return AddRefImpl(); }
    plat::ULONG Release() override { return ReleaseImpl(); }
    plat::HRESULT get_xml(plat::BSTR* text) override {
        if (text == nullptr) {
            return plat::E_POINTER;
        }
        QString xml;
        QTextStream stream(&xml);
        element_.save(stream, -1);
        *text = ToBstr(xml);
        return plat::S_OK;
    }
    plat::HRESULT get_tagName(plat::BSTR* name) override {
        if (name == nullptr) {
            return plat::E_POINTER;
        }
        *name = ToBstr(element_.tagName());
        return plat::S_OK;
    }

private:
    QDomDocument document_;
    QDomElement element_;
};

class DomDocument final : public dshow::ComObject, public IXMLDOMDocument {
public:
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        const bool known = iid == dshow::kIID_IUnknown || iid == IID_IXMLDOMDocument;
        return Answer(out, known ? static_cast<IXMLDOMDocument*>(this) : nullptr);
    }
    plat::ULONG AddRef() override { return AddRefImpl(); }
    plat::ULONG Release() override { return ReleaseImpl(); }

    plat::HRESULT createElement(const char16_t* name, IXMLDOMElement** out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        *out = nullptr;
        const QString tag = ToQString(name);
        if (tag.isEmpty()) {
            return plat::E_INVALIDARG;
        }
        auto* element = new (std::nothrow) DomElement(document_, document_.createElement(tag));
        if (element == nullptr) {
            return plat::E_OUTOFMEMORY;
        }
        *out = element;
        return plat::S_OK;
    }

    plat::HRESULT load(const plat::VARIANT& source, plat::VARIANT_BOOL* succeeded) override {
        if (succeeded != nullptr) {
            *succeeded = plat::VARIANT_FALSE;
        }
        if (source.vt != plat::VT_BSTR) {
            return plat::E_INVALIDARG;
        }
        loaded_ = false;
        srcText_.clear();
        line_ = 0;
        QFile file(QString::fromStdString(plat::NativePath(plat::BstrView(source.bstrVal)).string()));
        if (!file.open(QIODevice::ReadOnly)) {
            reason_ = QStringLiteral("The system cannot locate the object specified.");
            return plat::S_FALSE;
        }
        QDomDocument document;
        QString message;
        int line = 0;
        int column = 0;
        if (!document.setContent(&file, &message, &line, &column)) {
            reason_ = message;
            line_ = line;
            return plat::S_FALSE;
        }
        document_ = document;
        loaded_ = true;
        reason_.clear();
        if (succeeded != nullptr) {
            *succeeded = plat::VARIANT_TRUE;
        }
        return plat::S_OK;
    }

    plat::HRESULT get_parseError(plat::BSTR* srcText, plat::BSTR* reason, plat::LONG* line) override {
        if (srcText != nullptr) {
            *srcText = ToBstr(srcText_);
        }
        if (reason != nullptr) {
            *reason = ToBstr(reason_);
        }
        if (line != nullptr) {
            *line = line_;
        }
        return plat::S_OK;
    }

    plat::HRESULT get_documentElement(IXMLDOMElement** out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        *out = nullptr;
        if (!loaded_ || document_.documentElement().isNull()) {
            return plat::S_FALSE;
        }
        auto* element = new (std::nothrow) DomElement(document_, document_.documentElement());
        if (element == nullptr) {
            return plat::E_OUTOFMEMORY;
        }
        *out = element;
        return plat::S_OK;
    }

private:
    QDomDocument document_;
    bool loaded_ = false;
    QString srcText_;
    QString reason_;
    plat::LONG line_ = 0;
};

} // namespace

void RegisterXmlDomClass() { plat::CoRegisterClass(CLSID_DOMDocument, &dshow::CreateComObject<DomDocument>); }

void UnregisterXmlDomClass() { plat::CoUnregisterClass(CLSID_DOMDocument); }
