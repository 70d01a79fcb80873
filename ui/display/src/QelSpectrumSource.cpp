// The measuring system's spectrum object behind the views' spectrum reading.
#include "display/QelSpectrumSource.h"

// Wraps a raw spectrum pointer as a shared spectrum source; null in gives null out, so the methods
// can rely on spectrum_.
SpectrumDataPtr CQelSpectrumSource::Wrap(QelSpectrumData* spectrum) {
    if (!spectrum) return nullptr;
    return std::make_shared<CQelSpectrumSource>(spectrum);
}

CQelSpectrumSource::CQelSpectrumSource(QelSpectrumData* spectrum)
    : spectrum_(QelPtr<QelSpectrumData>::Share(spectrum)) {}

std::u16string CQelSpectrumSource::GetName() const {
    plat::BSTR name = nullptr;
    std::u16string out;
    // A negative result or a null string leaves the name empty.
    if (spectrum_->GetName(&name) >= 0 && name) out.assign(name, plat::SysStringLen(name));
    plat::SysFreeString(name);
    return out;
}
