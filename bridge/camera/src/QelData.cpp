// The data object, its persistence accessor and its memory streams.
#include "camera/QelData.h"
#include "bridge/HandheldFiles.h"
#include "devices/ComObject.h"
#include "platform/ComClasses.h"
#include <cstring>
#include <new>

using dshow::ComRef;

plat::HRESULT CreateMemoryStream(IStream** out, plat::ULONG size) {
    IStream* stream = nullptr;
    const plat::HRESULT hr = CreateStreamOnMemory(&stream);
    if (plat::Failed(hr)) {
        return hr;
    }
    stream->SetSize(size);
    *out = stream;
    return plat::S_OK;
}

plat::HRESULT StreamFromBytes(IStream** out, const void* bytes, plat::ULONG length) {
    *out = nullptr;
    IStream* stream = nullptr;
    const plat::HRESULT hr = CreateStreamOnMemory(&stream);
    if (plat::Failed(hr)) {
        return hr;
    }
    stream->SetSize(length);
    std::uint8_t* block = nullptr;
    stream->GetMemory(&block);
    if (length > 0 && block != nullptr && bytes != nullptr) {
        std::memcpy(block, bytes, length);
    }
    *out = stream;
    return plat::S_OK;
}

plat::HRESULT StreamFromBstr(IStream** out, plat::BSTR text) {
    return StreamFromBytes(out, text, plat::SysStringLen(text) * 2u);
}

QelData::QelData() = default;

plat::HRESULT QelData::QueryInterface(const plat::IID& iid, void** out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    if (iid == kIidDataPersistence) {
        CDataPersistence* accessor = nullptr;
        CreatePersistence(&accessor);
        if (accessor != nullptr) {
            *out = static_cast<PersistenceInterface*>(accessor);
            return plat::S_OK;
        }
    }
    if (iid == kIidDataInterface || iid == kIidHandheldObject || iid == kIidIUnknown) {
        AddRef();
        *out = static_cast<DataObjectInterface*>(this);
        return plat::S_OK;
    }
    return plat::E_NOINTERFACE;
}

plat::HRESULT QelData::CreatePersistence(CDataPersistence** out) {
    auto* accessor = new (std::nothrow) CDataPersistence(this);
    if (accessor != nullptr) {
        accessor->AddRef();
    }
    *out = accessor;
    return plat::S_OK;
}

plat::HRESULT QelData::SaveToStream(IStream** out, const char16_t* format, plat::ULONG headerSize) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    *out = nullptr;
    const std::u16string_view text = format != nullptr ? std::u16string_view(format) : std::u16string_view(kStreamFormatBinary);
    if (text == kStreamFormatBinary) {
        plat::ULONG size = 0;
        GetBinarySize(&size);
        if (size == 0) {
            return plat::E_FAIL;
        }
        IStream* stream = nullptr;
        const plat::HRESULT hr = CreateMemoryStream(&stream, headerSize + size);
        if (plat::Failed(hr)) {
            return hr;
        }
        std::uint8_t* block = nullptr;
        stream->GetMemory(&block);
        const plat::HRESULT written = WriteBinary(block + headerSize, size);
        *out = stream;
        return written;
    }
    if (text == kStreamFormatXml) {
        plat::BSTR xml = nullptr;
        GetXmlText(&xml);
        const plat::HRESULT hr = StreamFromBstr(out, xml);
        plat::SysFreeString(xml);
        return hr;
    }
    return plat::E_FAIL;
}

namespace {
IXMLDOMDocument* NewDocument(plat::HRESULT& hr) {
    IXMLDOMDocument* document = nullptr;
    hr = plat::CoCreateInstance(CLSID_DOMDocument, nullptr, plat::CLSCTX_ALL, IID_IXMLDOMDocument,
                                reinterpret_cast<void**>(&document));
    return plat::Failed(hr) ? nullptr : document;
}
} // namespace

plat::HRESULT QelData::CreateXmlElement(IXMLDOMElement** out) {
    plat::HRESULT hr = plat::S_OK;
    ComRef<IXMLDOMDocument> document(NewDocument(hr));
    if (!document) {
        return plat::E_FAIL;
    }
    plat::BSTR name = nullptr;
    GetClassName(&name);
    IXMLDOMElement* element = nullptr;
    if (plat::Failed(document->createElement(name, &element)) || element == nullptr) {
        plat::SysFreeString(name);
        return plat::E_FAIL;
    }
    hr = SerializeXml(1, element);
    *out = element;
    plat::SysFreeString(name);
    return hr;
}

plat::HRESULT QelData::GetXmlText(plat::BSTR* out) {
    IXMLDOMElement* element = nullptr;
    const plat::HRESULT hr = CreateXmlElement(&element);
    ComRef<IXMLDOMElement> held(element);
    if (plat::Failed(hr)) {
        return hr;
    }
    return element->get_xml(out);
}

plat::HRESULT QelData::CreateXmlElementFor(const char16_t* name, IXMLDOMElement** out) {
    if (name == nullptr || *name == u'\0') {
        return CreateXmlElement(out);
    }
    plat::BSTR own = nullptr;
    GetClassName(&own);
    const bool same = plat::BstrView(own) == std::u16string_view(name);
    plat::SysFreeString(own);
    return same ? CreateXmlElement(out) : plat::S_FALSE;
}

plat::HRESULT QelData::GetXmlTextFor(const char16_t* name, plat::BSTR* out) {
    IXMLDOMElement* element = nullptr;
    const plat::HRESULT hr = CreateXmlElementFor(name, &element);
    ComRef<IXMLDOMElement> held(element);
    if (hr != plat::S_OK) {
        return hr;
    }
    return element->get_xml(out);
}

plat::HRESULT QelData::GetClassName(plat::BSTR* out) {
    plat::BSTR name = plat::SysAllocString(u"QelData");
    if (name == nullptr) {
        throw std::bad_alloc();
    }
    *out = name;
    return plat::S_OK;
}

plat::HRESULT QelData::SaveXmlToFile(const char16_t* path) {
    plat::BSTR text = nullptr;
    const plat::HRESULT hr = GetXmlText(&text);
    if (plat::Failed(hr)) {
        plat::SysFreeString(text);
        return hr;
    }
    const bool written = path != nullptr && handheld::WriteTextFile(path, plat::BstrView(text), false);
    plat::SysFreeString(text);
    return written ? plat::S_OK : plat::E_FAIL;
}

plat::HRESULT QelData::LoadXmlFromFile(const char16_t* path) {
    plat::BSTR copy = nullptr;
    if (path != nullptr) {
        copy = plat::SysAllocString(path);
        if (copy == nullptr) {
            throw std::bad_alloc();
        }
    }
    plat::HRESULT hr = plat::S_OK;
    ComRef<IXMLDOMDocument> document(NewDocument(hr));
    if (!document) {
        plat::SysFreeString(copy);
        return hr;
    }
    plat::VARIANT source;
    source.vt = plat::VT_BSTR;
    source.bstrVal = copy;
    plat::VARIANT_BOOL ok = plat::VARIANT_FALSE;
    hr = document->load(source, &ok);
    plat::VariantClear(&source);
    if (hr != plat::S_OK) {
        // Read as the platform would; nothing reports it further.
        plat::BSTR srcText = nullptr;
        plat::BSTR reason = nullptr;
        plat::LONG line = 0;
        document->get_parseError(&srcText, &reason, &line);
        plat::SysFreeString(srcText);
        plat::SysFreeString(reason);
        return hr;
    }
    IXMLDOMElement* root = nullptr;
    const plat::HRESULT rootResult = document->get_documentElement(&root);
    document.Reset();
    ComRef<IXMLDOMElement> held(root);
    if (rootResult != plat::S_OK) {
        return rootResult;
    }
    SerializeXml(0, root);
    return plat::S_OK;
}

CDataPersistence::CDataPersistence(QelData* data) : data_(data) { data_->AddRef(); }

CDataPersistence::~CDataPersistence() { data_->Release(); }

plat::HRESULT CDataPersistence::QueryInterface(const plat::IID& iid, void** out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    if (iid == kIidHandheldObject || iid == kIidIUnknown) {
        AddRef();
        *out = static_cast<PersistenceInterface*>(this);
        return plat::S_OK;
    }
    return plat::E_NOINTERFACE;
}
