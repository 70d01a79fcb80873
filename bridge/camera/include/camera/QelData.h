// The handheld framework's data object: two integer values, its class name, and its binary and
// XML forms in memory streams, elements, texts and files. The content hooks are left to derived
// classes; every form built on them passes their answer on.
#pragma once
#include "bridge/CountedBaseImpl.h"
#include "camera/HandheldObject.h"
#include "camera/MemoryStream.h"
#include "camera/XmlDom.h"
#include "platform/Kernel.h"
#include <string>

inline constexpr plat::IID kIidDataPersistence = {0xF5441749, 0xD6F5, 0x4F2C, {0x87, 0x53, 0x68, 0x13, 0x36, 0x71, 0xFD, 0x9C}};
inline constexpr plat::IID kIidDataInterface = {0xD74DBDB7, 0x6CD9, 0x4EC4, {0xBB, 0x40, 0x9D, 0x34, 0xC2, 0x5A, 0x81, 0xD4}};
inline constexpr const char16_t* kStreamFormatBinary = u"{786EA001-C13E-4a7f-B342-56B024CCC3E6}";
inline constexpr const char16_t* kStreamFormatXml = u"{AA9FF176-04E7-4ae0-BC24-F6E3C4488497}";

// The data object interface: the root operations, then nine of its own; the last three are left
// to the derived class.
class DataObjectInterface : public QelObject {
public:
    virtual void SetFirstValue(int value) = 0;
    virtual int GetFirstValue() = 0;
    virtual plat::HRESULT GetBinarySize(plat::ULONG* size) = 0;
    virtual plat::HRESULT WriteBinary(std::uint8_t* memory, plat::ULONG size) = 0;
    virtual plat::HRESULT ReservedBinaryOperation1() = 0;
    virtual plat::HRESULT ReservedBinaryOperation2() = 0;
    virtual int GetCode() = 0;
    virtual const char16_t* GetTargetPath() = 0;
    virtual const char16_t* GetFilePath() = 0;
    virtual ~DataObjectInterface() = default;
};

class CDataPersistence;

class QelData : public CountedBaseImpl<DataObjectInterface> {
public:
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    void SetFirstValue(int value) override { firstValue_ = value; }
    int GetFirstValue() override { return firstValue_; }
    plat::HRESULT GetBinarySize(plat::ULONG*) override { return plat::E_NOTIMPL; }
    plat::HRESULT WriteBinary(std::uint8_t*, plat::ULONG) override { return plat::E_NOTIMPL; }
    plat::HRESULT ReservedBinaryOperation1() override { return plat::E_NOTIMPL; }
    plat::HRESULT ReservedBinaryOperation2() override { return plat::E_NOTIMPL; }
    ~QelData() override = default;

    // Out is null (with S_OK) when the accessor cannot be made.
    virtual plat::HRESULT CreatePersistence(CDataPersistence** out);
    // The binary form behind headerSize unwritten bytes, or the XML text form (exact format IDs).
    virtual plat::HRESULT SaveToStream(IStream** out, const char16_t* format, plat::ULONG headerSize);
    virtual plat::HRESULT CreateXmlElement(IXMLDOMElement** out);
    virtual plat::HRESULT GetXmlText(plat::BSTR* out);
    // S_FALSE when the name is not the class name (case-sensitive); empty means any.
    virtual plat::HRESULT CreateXmlElementFor(const char16_t* name, IXMLDOMElement** out);
    virtual plat::HRESULT GetXmlTextFor(const char16_t* name, plat::BSTR* out);
    virtual plat::HRESULT ReservedStreamOperation() { return plat::E_NOTIMPL; }
    // Throws std::bad_alloc when the text cannot be made.
    virtual plat::HRESULT GetClassName(plat::BSTR* out);
    // Direction 1 writes the object into the element, 0 reads it from it.
    virtual plat::HRESULT SerializeXml(int, IXMLDOMElement*) { return plat::E_NOTIMPL; }
    virtual int GetSecondValue() { return secondValue_; }
    virtual void SetSecondValue(int value) { secondValue_ = value; }
    virtual plat::HRESULT SaveXmlToFile(const char16_t* path);
    virtual plat::HRESULT LoadXmlFromFile(const char16_t* path);
    virtual plat::HRESULT ReservedVariadicOperation(...) { return plat::E_NOTIMPL; }

protected:
    QelData();
    plat::CriticalSection lock_;  // for derived classes

private:
    int firstValue_ = -1;
    int secondValue_ = 0;
};

// The persistence accessor: thirteen of the data object's operations under the persistence ID;
// it keeps the data object alive while it lives.
class PersistenceInterface : public QelObject {
public:
    virtual plat::HRESULT SaveToStream(IStream** out, const char16_t* format, plat::ULONG headerSize) = 0;
    virtual plat::HRESULT ReservedStreamOperation() = 0;
    virtual plat::HRESULT SerializeXml(int direction, IXMLDOMElement* element) = 0;
    virtual plat::HRESULT GetClassName(plat::BSTR* out) = 0;
    virtual int GetSecondValue() = 0;
    virtual void SetSecondValue(int value) = 0;
    virtual plat::HRESULT CreateXmlElement(IXMLDOMElement** out) = 0;
    virtual plat::HRESULT GetXmlText(plat::BSTR* out) = 0;
    virtual plat::HRESULT CreateXmlElementFor(const char16_t* name, IXMLDOMElement** out) = 0;
    virtual plat::HRESULT GetXmlTextFor(const char16_t* name, plat::BSTR* out) = 0;
    virtual plat::HRESULT SaveXmlToFile(const char16_t* path) = 0;
    virtual plat::HRESULT LoadXmlFromFile(const char16_t* path) = 0;
    virtual plat::HRESULT ReservedVariadicOperation() = 0;
    virtual ~PersistenceInterface() = default;
};

class CDataPersistence final : public CountedBaseImpl<PersistenceInterface> {
public:
    explicit CDataPersistence(QelData* data);
    ~CDataPersistence() override;
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override;
    plat::HRESULT SaveToStream(IStream** out, const char16_t* format, plat::ULONG headerSize) override {
        return data_->SaveToStream(out, format, headerSize);
    }
    plat::HRESULT ReservedStreamOperation() override { return data_->ReservedStreamOperation(); }
    plat::HRESULT SerializeXml(int direction, IXMLDOMElement* element) override {
        return data_->SerializeXml(direction, element);
    }
    plat::HRESULT GetClassName(plat::BSTR* out) override { return data_->GetClassName(out); }
    int GetSecondValue() override { return data_->GetSecondValue(); }
    void SetSecondValue(int value) override { data_->SetSecondValue(value); }
    plat::HRESULT CreateXmlElement(IXMLDOMElement** out) override { return data_->CreateXmlElement(out); }
    plat::HRESULT GetXmlText(plat::BSTR* out) override { return data_->GetXmlText(out); }
    plat::HRESULT CreateXmlElementFor(const char16_t* name, IXMLDOMElement** out) override {
        return data_->CreateXmlElementFor(name, out);
    }
    plat::HRESULT GetXmlTextFor(const char16_t* name, plat::BSTR* out) override {
        return data_->GetXmlTextFor(name, out);
    }
    plat::HRESULT SaveXmlToFile(const char16_t* path) override { return data_->SaveXmlToFile(path); }
    plat::HRESULT LoadXmlFromFile(const char16_t* path) override { return data_->LoadXmlFromFile(path); }
    plat::HRESULT ReservedVariadicOperation() override { return data_->ReservedVariadicOperation(); }

private:
    QelData* data_;
};

// Memory streams of the data object: a stream of size bytes; one holding a copy of the bytes; one
// holding a BSTR's UTF-16 code units (no terminator, no byte-order mark).
plat::HRESULT CreateMemoryStream(IStream** out, plat::ULONG size);
plat::HRESULT StreamFromBytes(IStream** out, const void* bytes, plat::ULONG length);
plat::HRESULT StreamFromBstr(IStream** out, plat::BSTR text);
