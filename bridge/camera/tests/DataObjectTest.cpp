// The data object and its persistence accessor, the memory streams, the property bag and the
// preview window object.
#include "CameraTestSupport.h"
#include "camera/CameraImageEvent.h"
#include "camera/PreviewDlg.h"
#include "camera/PropertyBag.h"
#include "camera/QelData.h"
#include "devices/ComObject.h"
#include "platform/ComClasses.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace cameratest;

namespace {

// A data object as a derived class makes one (the class is only a base).
class PlainData final : public QelData {
public:
    // The size, binary and XML hooks are left alone, so the tests see the base's own answers for
    // an object without content.
    int GetCode() override { return 0; }
    const char16_t* GetTargetPath() override { return u""; }
    const char16_t* GetFilePath() override { return u""; }
};

// One with content, to show the forms pass the hooks' answers on.
class SizedData final : public QelData {
public:
    int GetCode() override { return 0; }
    const char16_t* GetTargetPath() override { return u""; }
    const char16_t* GetFilePath() override { return u""; }
    // Must agree with what the tests expect from WriteBinary(): three bytes, A0 A1 A2.
    plat::HRESULT GetBinarySize(plat::ULONG* size) override {
        *size = 3;
        return plat::S_OK;
    }
    plat::HRESULT WriteBinary(std::uint8_t* memory, plat::ULONG size) override {
        for (plat::ULONG i = 0; i < size; ++i) {
            memory[i] = static_cast<std::uint8_t>(0xA0 + i);
        }
        return plat::S_OK;
    }
    // Succeeds without adding anything to the element, which is why the XML text expected below is
    // a bare <QelData/>.
    plat::HRESULT SerializeXml(int, IXMLDOMElement*) override { return plat::S_OK; }
};

// Owns one reference for a scope. A new object counts 0, so the constructor raises it to 1 and the
// destructor's Release() normally destroys it; the counts checked in the tests start from this 1.
template <class T>
struct Held {
    Held() : object(new T) { object->AddRef(); }
    ~Held() { object->Release(); }
    T* operator->() const { return object; }
    T* object;
};

// Reads from the stream's current position without seeking, so it suits a stream that still stands
// at its start. The result is cut to the number of bytes really read.
std::vector<std::uint8_t> StreamBytes(IStream* stream) {
    std::uint64_t size = 0;
    stream->GetSize(&size);
    std::vector<std::uint8_t> bytes(size);
    plat::ULONG read = 0;
    stream->Read(bytes.data(), static_cast<plat::ULONG>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
}

// Takes over the BSTR: it is copied and freed, so the caller must not use or free it again.
std::u16string Text(plat::BSTR text) {
    std::u16string out(plat::BstrView(text));
    plat::SysFreeString(text);
    return out;
}

// The tests of one run share this folder, so each needs file names of its own. The files stay
// after the test.
std::filesystem::path Scratch(const std::string& name) {
    const auto folder = KeptOutput("data-object." + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    return folder / name;
}

} // namespace

TEST(DataObject, ThePersistenceAccessorNamesTheClassAndKeepsTheObject) {
    Held<PlainData> data;
    PersistenceInterface* accessor = nullptr;
    ASSERT_EQ(data->QueryInterface(kIidDataPersistence, reinterpret_cast<void**>(&accessor)), plat::S_OK);
    EXPECT_EQ(data->ReservedOperation1(), 2);  // the accessor holds the object
    plat::BSTR name = nullptr;
    ASSERT_EQ(accessor->GetClassName(&name), plat::S_OK);
    EXPECT_EQ(Text(name), u"QelData");
    // The pointer starts as its own address, a value no call would return, so the check below
    // shows that a refused query leaves the output untouched.
    void* again = &again;
    EXPECT_EQ(accessor->QueryInterface(kIidDataPersistence, &again), plat::E_NOINTERFACE);
    EXPECT_EQ(again, &again);
    // Set through the accessor and read from the object: both must work on the same value.
    accessor->SetSecondValue(5);
    EXPECT_EQ(data->GetSecondValue(), 5);
    accessor->Release();
    EXPECT_EQ(data->ReservedOperation1(), 1);
    EXPECT_EQ(data->GetFirstValue(), -1);
    void* other = &other;
    // A freshly made id can match no interface the object knows.
    EXPECT_EQ(data->QueryInterface(plat::NewGuid(), &other), plat::E_NOINTERFACE);
    EXPECT_EQ(other, &other);
}

TEST(DataObject, StreamFormatsAreTakenExactly) {
    Held<PlainData> plain;
    // Starts non-null, so finding null after the refused call proves that SaveToStream() cleared
    // the output itself.
    IStream* stream = reinterpret_cast<IStream*>(&stream);
    EXPECT_EQ(plain->SaveToStream(&stream, nullptr, 0), plat::E_FAIL);
    EXPECT_EQ(stream, nullptr);
    // Only the case of the letters differs from the accepted names, which shows that the
    // comparison is case-sensitive.
    const std::u16string lower = plat::ToLower(kStreamFormatBinary);
    const std::u16string upper = plat::ToUpper(kStreamFormatXml);
    EXPECT_EQ(plain->SaveToStream(&stream, lower.c_str(), 0), plat::E_FAIL);
    EXPECT_EQ(plain->SaveToStream(&stream, upper.c_str(), 0), plat::E_FAIL);
    // The XML form of an object without content is an empty stream.
    ASSERT_EQ(plain->SaveToStream(&stream, kStreamFormatXml, 0), plat::S_OK);
    EXPECT_TRUE(StreamBytes(stream).empty());
    stream->Release();
    // With content, the header bytes stay for the caller.
    Held<SizedData> sized;
    // Two header bytes plus three content bytes make five: the header is zero and the content
    // begins at offset 2.
    ASSERT_EQ(sized->SaveToStream(&stream, kStreamFormatBinary, 2), plat::S_OK);
    EXPECT_EQ(StreamBytes(stream), (std::vector<std::uint8_t>{0, 0, 0xA0, 0xA1, 0xA2}));
    stream->Release();
    plat::BSTR abc = plat::SysAllocString(u"abc");
    ASSERT_EQ(StreamFromBstr(&stream, abc), plat::S_OK);
    // Freed before the stream is read, so the stream has to hold its own copy. Three UTF-16
    // characters give six bytes, low byte first and without a terminator.
    plat::SysFreeString(abc);
    EXPECT_EQ(StreamBytes(stream), (std::vector<std::uint8_t>{0x61, 0, 0x62, 0, 0x63, 0}));
    stream->Release();
}

TEST(DataObject, XmlFormsFollowTheContentHookAndTheDom) {
    Held<PlainData> plain;
    plat::BSTR text = nullptr;
    // The base has no XML content to give, and its E_NOTIMPL comes back unchanged from both the
    // text and the file form.
    EXPECT_EQ(plain->GetXmlText(&text), plat::E_NOTIMPL);
    EXPECT_EQ(plain->SaveXmlToFile(plat::ToU16(Scratch("plain.xml")).c_str()), plat::E_NOTIMPL);
    Held<SizedData> sized;
    IXMLDOMElement* element = nullptr;
    // The name differs from the class's only in case and is not taken. S_FALSE counts as success
    // for SUCCEEDED(), so the exact value and the null element are both checked.
    EXPECT_EQ(sized->CreateXmlElementFor(u"qeldata", &element), plat::S_FALSE);
    EXPECT_EQ(element, nullptr);
    ASSERT_EQ(sized->GetXmlTextFor(u"", &text), plat::S_OK);
    EXPECT_EQ(Text(text), u"<QelData/>");
    const auto file = Scratch("sized.xml");
    ASSERT_EQ(sized->SaveXmlToFile(plat::ToU16(file).c_str()), plat::S_OK);
    // Loading: a missing file and one that does not parse are the DOM's answer; a good one is read.
    EXPECT_EQ(plain->LoadXmlFromFile(plat::ToU16(Scratch("missing.xml")).c_str()), plat::S_FALSE);
    const auto broken = Scratch("broken.xml");
    // The start tag is never closed, so the text is not well-formed. The temporary stream closes
    // at the end of the statement, which puts the text on disk before the load.
    std::ofstream(broken) << "<QelData>";
    EXPECT_EQ(plain->LoadXmlFromFile(plat::ToU16(broken).c_str()), plat::S_FALSE);
    EXPECT_EQ(plain->LoadXmlFromFile(plat::ToU16(file).c_str()), plat::S_OK);
    // Without the DOM there is no element, and loading fails with the creation's answer.
    UnregisterXmlDomClass();
    EXPECT_EQ(sized->CreateXmlElement(&element), plat::E_FAIL);
    EXPECT_EQ(plain->LoadXmlFromFile(plat::ToU16(file).c_str()), plat::REGDB_E_CLASSNOTREG);
    // The registration is process-wide and made once in the environment's SetUp(), so it must be
    // restored for the tests that follow.
    RegisterXmlDomClass();
}

TEST(DataObject, TheCameraImageEventAnswersItsIdAndCountsItself) {
    // Counts are compared with this starting value, as other events may still be alive in the
    // process.
    const int before = CCameraImageEvent::LiveCount();
    const auto file = Scratch("event.jpg");
    std::ofstream(file) << "picture";
    // With the last argument true, the picture file goes away with the object, as the end of this
    // test checks.
    auto* event = new CCameraImageEvent(6, u"\\target.jpg", plat::ToU16(file), true);
    event->AddRef();
    EXPECT_EQ(event->ReservedOperation2(), before + 1);
    plat::GUID id;
    // The event's id is the text of a GUID, and QueryInterface() accepts that GUID as an interface
    // id.
    ASSERT_TRUE(plat::GuidFromString(event->GetID(), id));
    void* same = nullptr;
    ASSERT_EQ(event->QueryInterface(id, &same), plat::S_OK);
    EXPECT_EQ(event->GetCode(), 6);
    EXPECT_EQ(std::u16string(event->GetTargetPath()), u"\\target.jpg");
    // Gives back the reference from QueryInterface(). The test's own reference still holds the
    // object, so the file must still exist; the next Release() is the last one.
    static_cast<DataObjectInterface*>(same)->Release();
    EXPECT_TRUE(std::filesystem::exists(file));
    event->Release();
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(CCameraImageEvent::LiveCount(), before);
}

TEST(PropertyBag, NewestEntryWinsAndMissingNamesLeaveTheOutput) {
    auto* bag = new CPropertyBag;
    const plat::Variant first = plat::Variant::FromString(u"CAM1:");
    const plat::Variant second = plat::Variant::FromString(u"CAM2:");
    bag->Write(u"VCapName", &first);
    bag->Write(u"VCapName", &second);
    plat::Variant value;
    ASSERT_EQ(bag->Read(u"VCapName", &value, nullptr), plat::S_OK);
    EXPECT_EQ(plat::BstrView(value.bstrVal), u"CAM2:");
    plat::Variant untouched;
    // Names are case-sensitive, so this one is missing. The call still answers S_OK, and only the
    // unchanged VT_EMPTY tells the caller that nothing was found.
    EXPECT_EQ(bag->Read(u"vcapname", &untouched, nullptr), plat::S_OK);
    EXPECT_EQ(untouched.vt, plat::VT_EMPTY);
    void* out = &out;
    // Unlike the data object, the bag sets the output to null when it refuses an interface.
    EXPECT_EQ(bag->QueryInterface(dshow::kIID_IUnknown, &out), plat::E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(bag->QueryInterface(dshow::IID_IPropertyBag, nullptr), plat::E_POINTER);
    ASSERT_EQ(bag->QueryInterface(dshow::IID_IPropertyBag, &out), plat::S_OK);
    // A new bag already counts 1, without an AddRef(). The query made it 2, so these two releases
    // leave 1 and then 0.
    EXPECT_EQ(bag->Release(), 1u);
    EXPECT_EQ(bag->Release(), 0u);
}

TEST(PreviewDialog, TheTemplatesWindowIsHiddenAndFreesItself) {
    const int before = CPreviewDlg::LiveCount();
    auto* dialog = new CPreviewDlg(nullptr);
    // A template number other than kTemplateId makes Create() fail, and the same object can still
    // be created afterwards.
    EXPECT_FALSE(dialog->Create(130, nullptr));
    ASSERT_TRUE(dialog->Create(CPreviewDlg::kTemplateId, nullptr));
    EXPECT_EQ(dialog->Caption(), u"Preview");
    EXPECT_FALSE(dialog->IsWindowVisible());
    dshow::RECT rect;
    dialog->GetWindowRect(&rect);
    EXPECT_EQ(rect.right - rect.left, 213);
    EXPECT_EQ(rect.bottom - rect.top, 263);
    EXPECT_NE(dialog->GetSafeHwnd(), nullptr);
    dialog->DestroyWindow();  // the object is gone with its window; no delete follows
    EXPECT_EQ(CPreviewDlg::LiveCount(), before);
}
