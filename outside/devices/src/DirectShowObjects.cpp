// The platform's capture filter (opening the driver named by "VCapName"), the filter graph with its
// media control and video window, and the capture graph builder.
#include "devices/CameraDevices.h"
#include "devices/ComObject.h"
#include "devices/DirectShow.h"
#include "platform/ComClasses.h"
#include "platform/Text.h"
#include <cstring>
#include <new>
#include <mutex>
#include <string>
#include <vector>

namespace dshow {

// Implements the capture filter, filter graph and capture graph builder behind the class IDs that
// RegisterCaptureClasses registers. A filter must first be loaded from a property bag, which ties
// it to a registered camera driver. The builder's RenderStream then hands the filter's
// IFrameSource to the sink, and the graph's Run puts its filters into the running state. From then
// on FetchFrame can pass frames from the driver to whoever holds that interface. Media types
// travel as heap blocks made by CreateMediaType and freed by DeleteMediaType.
AM_MEDIA_TYPE* CreateMediaType(const GUID& formatType, const VIDEOINFOHEADER* info) {
    auto* type = new AM_MEDIA_TYPE;
    type->majortype = MEDIATYPE_Video;
    type->subtype = MEDIASUBTYPE_RGB24;
    type->formattype = formatType;
    if (info != nullptr) {
        type->cbFormat = sizeof(VIDEOINFOHEADER);
        type->pbFormat = new BYTE[sizeof(VIDEOINFOHEADER)];
        std::memcpy(type->pbFormat, info, sizeof(VIDEOINFOHEADER));
    }
    return type;
}

// Frees what CreateMediaType allocated: the format block with delete[], to match its new BYTE[],
// then the type itself. A reference held in pUnk is given up first. Null is accepted and does
// nothing.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
    if (type == nullptr) {
        return;
    }
    delete[] type->pbFormat;
    if (type->pUnk != nullptr) {
        type->pUnk->Release();
    }
    delete type;
}

namespace {

// Win32 window style bits, needed here for the initial value of style_.
constexpr LONG WS_CAPTION = 0x00C00000;
constexpr LONG WS_VISIBLE = 0x10000000;

// The capture filter: opens a camera driver from a property bag, configures and serves its stream.
class VideoCaptureFilter final : public ComObject,
                                 public IBaseFilter,
                                 public IPersistPropertyBag,
                                 public IAMStreamConfig,
                                 public IFrameSource {
public:
    // Each static_cast picks the base subobject whose virtual table fits the requested interface,
    // so the pointers may differ. IUnknown is reached through IBaseFilter every time, because COM
    // compares IUnknown pointers to tell whether two interfaces belong to one object.
    HRESULT QueryInterface(const IID& iid, void** out) override {
        IUnknown* found = nullptr;
        if (iid == kIID_IUnknown || iid == IID_IBaseFilter) {
            found = static_cast<IBaseFilter*>(this);
        } else if (iid == IID_IPersistPropertyBag) {
            found = static_cast<IPersistPropertyBag*>(this);
        } else if (iid == IID_IAMStreamConfig) {
            found = static_cast<IAMStreamConfig*>(this);
        } else if (iid == IID_IFrameSource) {
            found = static_cast<IFrameSource*>(this);
        }
        return Answer(out, found);
    }
    // One override serves the interface bases together, so references taken through different
    // interfaces share a single count.
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Binds the filter to the driver registered under the bag's "VCapName". A value that is not a
    // string ends like an unknown name, with ERROR_FILE_NOT_FOUND. driver_ changes only after a
    // successful lookup, so a failed Load leaves an earlier binding in place.
    HRESULT Load(IPropertyBag* bag, void*) override {
        if (bag == nullptr) {
            return plat::E_POINTER;
        }
        plat::VARIANT name;
        const HRESULT hr = bag->Read(u"VCapName", &name, nullptr);
        if (plat::Failed(hr)) {
            return hr;
        }
        std::shared_ptr<dev::CameraDriver> driver;
        if (name.vt == plat::VT_BSTR) {
            driver = dev::FindCameraDriver(plat::BstrView(name.bstrVal));
        }
        // Cleared before the driver is tested, so that the success and the not-found path both
        // free the string. The view passed to the lookup must not be used after this.
        plat::VariantClear(&name);
        if (!driver) {
            return plat::HresultFromWin32(plat::ERROR_FILE_NOT_FOUND);
        }
        std::lock_guard<std::mutex> lock(lock_);
        driver_ = std::move(driver);
        return plat::S_OK;
    }

    // The caller receives a fresh allocation and has to free it with DeleteMediaType. A driver
    // without video info yields FORMAT_None and no format block, so callers must check formattype
    // before reading pbFormat.
    HRESULT GetFormat(AM_MEDIA_TYPE** type) override {
        if (type == nullptr) {
            return plat::E_POINTER;
        }
        auto driver = Driver();
        if (!driver) {
            return VFW_E_NOT_CONNECTED;
        }
        if (driver->OffersVideoInfo()) {
            const VIDEOINFOHEADER info = driver->VideoInfo();
            *type = CreateMediaType(FORMAT_VideoInfo, &info);
        } else {
            *type = CreateMediaType(FORMAT_None, nullptr);
        }
        return plat::S_OK;
    }
    // Only AvgTimePerFrame reaches the driver; size and bit depth in the passed type are ignored.
    // The interval is in units of 100 ns, so 333333 asks for about 30 frames a second. The type
    // stays the caller's.
    HRESULT SetFormat(AM_MEDIA_TYPE* type) override {
        auto driver = Driver();
        if (!driver) {
            return VFW_E_NOT_CONNECTED;
        }
        if (type == nullptr || !(type->formattype == FORMAT_VideoInfo) || type->cbFormat < sizeof(VIDEOINFOHEADER) ||
            type->pbFormat == nullptr) {
            return plat::E_INVALIDARG;
        }
        VIDEOINFOHEADER info;
        // Copied out instead of cast, since pbFormat is a plain byte buffer with no promise of
        // alignment.
        std::memcpy(&info, type->pbFormat, sizeof info);
        return driver->SetFrameInterval(info.AvgTimePerFrame) ? plat::S_OK : plat::E_INVALIDARG;
    }

    // The state turns to running only after the driver has started, so FetchFrame refuses calls
    // until then. A missing driver and a failed start give the same error.
    HRESULT Run() override {
        auto driver = Driver();
        if (!driver || !driver->Start()) {
            return VFW_E_NOT_CONNECTED;
        }
        state_.store(State_Running);
        return plat::S_OK;
    }
    // Succeeds without a driver too, which lets the graph stop its filters regardless of whether
    // they ever ran.
    HRESULT Stop() override {
        if (auto driver = Driver()) {
            driver->Stop();
        }
        state_.store(State_Stopped);
        return plat::S_OK;
    }
    HRESULT GetState(DWORD, FILTER_STATE* state) override {
        if (state == nullptr) {
            return plat::E_POINTER;
        }
        *state = state_.load();
        return plat::S_OK;
    }

    // Two failures are kept apart: VFW_E_NOT_CONNECTED means no driver or not running, while
    // VFW_E_NO_FRAME means the running driver delivered nothing this time.
    HRESULT FetchFrame(std::vector<std::uint8_t>& out, FrameInfo& info) override {
        auto driver = Driver();
        if (!driver || state_.load() != State_Running) {
            return VFW_E_NOT_CONNECTED;
        }
        return driver->Capture(out, info) ? plat::S_OK : VFW_E_NO_FRAME;
    }

private:
    // The driver is shared and can outlive this filter, so a filter released while running has to
    // stop the stream itself.
    ~VideoCaptureFilter() override {
        if (driver_ && state_.load() == State_Running) {
            driver_->Stop();
        }
    }
    // Returns a copy of the shared pointer, taken under the lock. Callers then use the driver
    // without holding lock_, and it stays alive even if Load replaces driver_ meanwhile.
    std::shared_ptr<dev::CameraDriver> Driver() {
        std::lock_guard<std::mutex> lock(lock_);
        return driver_;
    }

    std::mutex lock_;
    std::shared_ptr<dev::CameraDriver> driver_;
    // Atomic because it is read and written without lock_, which guards driver_ alone.
    std::atomic<FILTER_STATE> state_{State_Stopped};
};

// The filter graph: its named filters, their common state, and the video window's settings.
class FilterGraph final : public ComObject, public IGraphBuilder, public IMediaControl, public IVideoWindow {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        IUnknown* found = nullptr;
        if (iid == kIID_IUnknown || iid == IID_IGraphBuilder) {
            found = static_cast<IGraphBuilder*>(this);
        } else if (iid == IID_IMediaControl) {
            found = static_cast<IMediaControl*>(this);
        } else if (iid == IID_IVideoWindow) {
            found = static_cast<IVideoWindow*>(this);
        }
        return Answer(out, found);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // Keeps names unique by appending a number: a second "Cam" is stored as "Cam 1", a third as
    // "Cam 2". S_FALSE tells the caller that the name was changed. A null name counts as empty.
    HRESULT AddFilter(IBaseFilter* filter, const char16_t* name) override {
        if (filter == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        std::u16string wanted = name != nullptr ? name : u"";
        std::u16string unique = wanted;
        for (int n = 1; Find(unique) != nullptr; ++n) {
            unique = wanted + u" " + plat::FromUtf8(std::to_string(n));
        }
        // The graph's own reference, given back in the destructor.
        filter->AddRef();
        filters_.push_back({unique, filter});
        return unique == wanted ? plat::S_OK : plat::S_FALSE;
    }
    // On success the caller owns a reference, taken while the lock is still held. When nothing
    // matches, *out is set to null.
    HRESULT FindFilterByName(const char16_t* name, IBaseFilter** out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        IBaseFilter* filter = Find(name != nullptr ? name : u"");
        *out = filter;
        if (filter == nullptr) {
            return VFW_E_NOT_FOUND;
        }
        filter->AddRef();
        return plat::S_OK;
    }

    // Reverse order puts the renderer first only if callers add the source before it. The filters
    // run under lock_, a non-recursive mutex, so a filter must not call back into this graph from
    // Run or Stop.
    HRESULT Run() override {
        std::lock_guard<std::mutex> lock(lock_);
        // Downstream first, so the renderer is ready when the source starts.
        for (auto it = filters_.rbegin(); it != filters_.rend(); ++it) {
            const HRESULT hr = it->filter->Run();
            if (plat::Failed(hr)) {
                // One failure stops the whole graph, including filters that were not reached yet,
                // so no filter is left running alone.
                for (auto& f : filters_) {
                    f.filter->Stop();
                }
                state_ = State_Stopped;
                return hr;
            }
        }
        state_ = State_Running;
        return plat::S_OK;
    }
    HRESULT Stop() override {
        std::lock_guard<std::mutex> lock(lock_);
        // Order of insertion, the opposite of Run: with the source added first, it stops before
        // the renderer.
        for (auto& f : filters_) {
            f.filter->Stop();
        }
        state_ = State_Stopped;
        return plat::S_OK;
    }
    HRESULT GetState(LONG, OAFilterState* state) override {
        if (state == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *state = state_;
        return plat::S_OK;
    }

    // Like the other window setters, this only records the value under the lock, for the getter to
    // return.
    HRESULT put_Owner(HWND owner) override {
        std::lock_guard<std::mutex> lock(lock_);
        owner_ = owner;
        return plat::S_OK;
    }
    HRESULT get_Owner(HWND* owner) override {
        if (owner == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *owner = owner_;
        return plat::S_OK;
    }
    HRESULT put_WindowStyle(LONG style) override {
        std::lock_guard<std::mutex> lock(lock_);
        style_ = style;
        return plat::S_OK;
    }
    HRESULT get_WindowStyle(LONG* style) override {
        if (style == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *style = style_;
        return plat::S_OK;
    }
    HRESULT put_MessageDrain(HWND drain) override {
        std::lock_guard<std::mutex> lock(lock_);
        drain_ = drain;
        return plat::S_OK;
    }
    // Stores edges instead of a size: left 10 and width 320 give right 330, from which
    // GetWindowPosition computes 320 again. Zero sizes are allowed, negative ones leave the old
    // position untouched.
    HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override {
        if (width < 0 || height < 0) {
            return plat::E_INVALIDARG;
        }
        std::lock_guard<std::mutex> lock(lock_);
        position_ = {left, top, left + width, top + height};
        return plat::S_OK;
    }
    HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
            return plat::E_POINTER;
        }
        std::lock_guard<std::mutex> lock(lock_);
        *left = position_.left;
        *top = position_.top;
        *width = position_.right - position_.left;
        *height = position_.bottom - position_.top;
        return plat::S_OK;
    }

private:
    struct Named {
        std::u16string name;
        // A raw pointer that stands for one counted reference, so an entry may not be dropped
        // without a Release.
        IBaseFilter* filter;
    };
    // Stops each filter before releasing it, since a filter may live on through references held
    // elsewhere.
    ~FilterGraph() override {
        for (auto& f : filters_) {
            f.filter->Stop();
            f.filter->Release();
        }
    }
    // Takes no lock, so the caller must hold lock_. The result is borrowed: a pointer that leaves
    // the graph needs its own AddRef.
    IBaseFilter* Find(const std::u16string& name) const {
        for (const auto& f : filters_) {
            if (f.name == name) {
                return f.filter;
            }
        }
        return nullptr;
    }

    std::mutex lock_;
    std::vector<Named> filters_;
    OAFilterState state_ = State_Stopped;
    HWND owner_ = nullptr;
    HWND drain_ = nullptr;
    // A new video window is a captioned top-level window until its owner takes it.
    LONG style_ = WS_CAPTION | WS_VISIBLE;
    RECT position_;
};

// The capture graph builder: connects a capture filter's stream to a renderer in its graph.
class CaptureGraphBuilder final : public ComObject, public ICaptureGraphBuilder2 {
public:
    HRESULT QueryInterface(const IID& iid, void** out) override {
        const bool known = iid == kIID_IUnknown || iid == IID_ICaptureGraphBuilder2;
        return Answer(out, known ? static_cast<ICaptureGraphBuilder2*>(this) : nullptr);
    }
    ULONG AddRef() override { return AddRefImpl(); }
    ULONG Release() override { return ReleaseImpl(); }

    // The graph can be set once; a second call fails with E_UNEXPECTED and keeps the first.
    HRESULT SetFiltergraph(IGraphBuilder* graph) override {
        if (graph == nullptr) {
            return plat::E_POINTER;
        }
        if (graph_) {
            return plat::E_UNEXPECTED;
        }
        // Out() exposes the raw slot, so the reference that graph_ stands for is taken by hand
        // before the pointer is stored.
        graph->AddRef();
        *graph_.Out() = graph;
        return plat::S_OK;
    }
    HRESULT GetFiltergraph(IGraphBuilder** graph) override {
        if (graph == nullptr) {
            return plat::E_POINTER;
        }
        *graph = graph_.Get();
        if (*graph == nullptr) {
            return plat::E_UNEXPECTED;
        }
        (*graph)->AddRef();
        return plat::S_OK;
    }
    // Queries the given filter itself and does not search its neighbours. Null category or type
    // matches everything; otherwise only capture or preview video is accepted. *out is null on the
    // early failures that follow its check.
    HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, const IID& iid,
                          void** out) override {
        if (out == nullptr) {
            return plat::E_POINTER;
        }
        *out = nullptr;
        if (filter == nullptr) {
            return plat::E_POINTER;
        }
        if ((category != nullptr && !(*category == PIN_CATEGORY_CAPTURE) && !(*category == PIN_CATEGORY_PREVIEW)) ||
            (type != nullptr && !(*type == MEDIATYPE_Video))) {
            return plat::E_NOINTERFACE;
        }
        return filter->QueryInterface(iid, out);
    }
    // Makes a direct link from source to sink, so an intermediate filter is refused.
    // SetFiltergraph must have been called before, although the link itself does not go through
    // the graph.
    HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                         IBaseFilter* sink) override {
        if (source == nullptr || sink == nullptr) {
            return plat::E_POINTER;
        }
        if (!graph_ || intermediate != nullptr) {
            return plat::E_UNEXPECTED;
        }
        if ((category != nullptr && !(*category == PIN_CATEGORY_PREVIEW) && !(*category == PIN_CATEGORY_CAPTURE)) ||
            (type != nullptr && !(*type == MEDIATYPE_Video))) {
            return plat::E_INVALIDARG;
        }
        ComRef<IFrameSource> frames;
        ComRef<IFrameSink> input;
        // Both ends must offer the private frame interfaces. The ComRefs hold the results, so a
        // source already obtained is let go when the sink lacks IFrameSink.
        if (plat::Failed(source->QueryInterface(IID_IFrameSource, frames.OutVoid())) ||
            plat::Failed(sink->QueryInterface(IID_IFrameSink, input.OutVoid()))) {
            return VFW_E_NOT_CONNECTED;
        }
        return input->ConnectSource(frames.Get());
    }

private:
    ComRef<IGraphBuilder> graph_;
};

} // namespace

// Has to run before a client can create these objects by class ID.
void RegisterCaptureClasses() {
    plat::CoRegisterClass(CLSID_VideoCapture, &CreateComObject<VideoCaptureFilter>);
    plat::CoRegisterClass(CLSID_FilterGraph, &CreateComObject<FilterGraph>);
    plat::CoRegisterClass(CLSID_CaptureGraphBuilder2, &CreateComObject<CaptureGraphBuilder>);
}

} // namespace dshow
