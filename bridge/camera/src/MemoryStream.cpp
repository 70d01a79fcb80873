// The memory stream.
#include "camera/MemoryStream.h"
#include "devices/ComObject.h"
#include <algorithm>
#include <cstring>
#include <new>

namespace {

class MemoryStream final : public dshow::ComObject, public IStream {
public:
    plat::HRESULT QueryInterface(const plat::IID& iid, void** out) override {
        return Answer(out, iid == dshow::kIID_IUnknown || iid == IID_IStream ? static_cast<IStream*>(this) : nullptr);
    }
    plat::ULONG AddRef() override { return AddRefImpl(); }
    plat::ULONG Release() override { return ReleaseImpl(); }
    plat::HRESULT Read(void* buffer, plat::ULONG count, plat::ULONG* read) override {
        const std::size_t n = std::min<std::size_t>(count, bytes_.size() - std::min(position_, bytes_.size()));
        if (n > 0) {
            std::memcpy(buffer, bytes_.data() + position_, n);
        }
        position_ += n;
        if (read != nullptr) {
            *read = static_cast<plat::ULONG>(n);
        }
        return n == count ? plat::S_OK : plat::S_FALSE;
    }
    plat::HRESULT SetSize(std::uint64_t size) override {
        try {
            bytes_.resize(static_cast<std::size_t>(size));
        } catch (const std::bad_alloc&) {
            return plat::E_OUTOFMEMORY;
        }
        return plat::S_OK;
    }
    plat::HRESULT GetSize(std::uint64_t* size) override {
        if (size == nullptr) {
            return plat::E_POINTER;
        }
        *size = bytes_.size();
        return plat::S_OK;
    }
    plat::HRESULT GetMemory(std::uint8_t** block) override {
        if (block == nullptr) {
            return plat::E_POINTER;
        }
        *block = bytes_.data();
        return plat::S_OK;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace

plat::HRESULT CreateStreamOnMemory(IStream** out) {
    if (out == nullptr) {
        return plat::E_POINTER;
    }
    auto* stream = new (std::nothrow) MemoryStream;
    if (stream == nullptr) {
        return plat::E_OUTOFMEMORY;
    }
    *out = stream;
    return plat::S_OK;
}
