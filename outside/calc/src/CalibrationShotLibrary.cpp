// The calibration shot library and its file.
#include "calc/CalibrationShotLibrary.h"
#include "LibraryFile.h"
#include "interfaces/QelSpectrumData.h"
#include "platform/Text.h"
#include <algorithm>

namespace {

// Keeps the calibration shots in memory and moves them to and from one checksummed file. The
// library holds each shot by shared pointer and lends out plain or shared pointers to it. Save
// writes the shot count, the shots through WriteShot and the count again; Load reads them back
// through ReadShot into a list of its own and takes that over only when everything agrees. Adding,
// removing and renaming change memory only, so they reach the file with the next Save.
constexpr char kMagic[9] = "QELSHOT\x1a";
// 2: vacuum pressure, real-time multiplier and probe temperature after the times.
constexpr std::uint32_t kVersion = 2;
constexpr const char16_t* kWhat = u"calibration shot library";
// The smallest shot on file: six empty texts, the numbers and an empty spectrum.
constexpr std::size_t kMinShotBytes = 4 * 4 + 4 * 4 + 8 * 4 + 4 * 8 + 4;

// The order of these writes is the file format. ReadShot takes the fields back in the same order,
// so a change here needs the same change there, and a new kVersion if older files are still to be
// read.
void WriteShot(calfile::Writer& w, const CCalibrationShot& s) {
    w.Text(s.m_name);
    w.Text(s.m_type);
    w.Text(s.m_text);
    w.F32(s.m_condition.m_kV);
    w.F32(s.m_condition.m_uA);
    w.I32(s.m_condition.m_filter);
    w.Text(s.m_condition.m_probe);
    w.I32(s.m_testTimeMs);
    w.I32(s.m_timeType);
    w.I32(s.m_analysisNumber);
    const plat::SYSTEMTIME& t = s.m_time;
    // Each 16-bit part of the time is written as 32 bits, with the day of the week before the day;
    // the fields table in ReadShot repeats this order.
    for (plat::WORD v : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) w.U32(v);
    w.F64(s.m_spectrum.offsetKeV);
    w.F64(s.m_spectrum.gainKeV);
    w.F64(s.m_spectrum.liveSeconds);
    w.F64(s.m_spectrum.realSeconds);
    w.F32(s.m_spectrum.vacuumPressure);
    w.F32(s.m_spectrum.realTimeMultiplier);
    w.F32(s.m_spectrum.probeTemperature);
    w.U32(static_cast<std::uint32_t>(s.m_spectrum.counts.size()));
    w.U32Array(s.m_spectrum.counts.data(), s.m_spectrum.counts.size());
}

// Reads one shot and stops at the first field that fails, as each read hangs on the ones before
// it. On false the shot may be partly filled, so the caller must drop it.
bool ReadShot(calfile::Reader& r, CCalibrationShot& s, std::uint32_t version) {
    std::uint32_t time[8];
    std::uint32_t channels = 0;
    bool ok = r.Text(s.m_name) && r.Text(s.m_type) && r.Text(s.m_text) && r.F32(s.m_condition.m_kV) &&
              r.F32(s.m_condition.m_uA) && r.I32(s.m_condition.m_filter) && r.Text(s.m_condition.m_probe) &&
              r.I32(s.m_testTimeMs) && r.I32(s.m_timeType) && r.I32(s.m_analysisNumber);
    // A part above 0xFFFF would be cut when stored in a WORD, so it fails the shot instead.
    for (std::uint32_t& v : time) ok = ok && r.U32(v) && v <= 0xFFFF;
    // A version 1 file has no pressure, multiplier or probe temperature; the version test skips
    // those reads and the fields stay as the shot was constructed. The channel limit is checked
    // here, before the count is used to size the vector.
    ok = ok && r.F64(s.m_spectrum.offsetKeV) && r.F64(s.m_spectrum.gainKeV) && r.F64(s.m_spectrum.liveSeconds) &&
         r.F64(s.m_spectrum.realSeconds) &&
         (version < 2 || (r.F32(s.m_spectrum.vacuumPressure) && r.F32(s.m_spectrum.realTimeMultiplier) &&
                          r.F32(s.m_spectrum.probeTemperature))) &&
         r.Count(channels, 4) && channels <= std::uint32_t(kMaxSpectrumChannels);
    if (!ok) return false;
    plat::WORD* fields[] = {&s.m_time.wYear, &s.m_time.wMonth, &s.m_time.wDayOfWeek, &s.m_time.wDay,
                            &s.m_time.wHour, &s.m_time.wMinute, &s.m_time.wSecond, &s.m_time.wMilliseconds};
    for (int i = 0; i < 8; ++i) *fields[i] = static_cast<plat::WORD>(time[i]);
    s.m_spectrum.counts.resize(channels);
    return r.U32Array(s.m_spectrum.counts.data(), channels);
}

} // namespace

// An index out of range gives null. The library still owns the shot, so the pointer must not be
// kept past its removal or a Load.
CCalibrationShot* CCalibrationShotLibrary::GetCalibrationShot(int index) const {
    return index >= 0 && index < GetNumberOfCalibrationShots() ? m_shots[static_cast<std::size_t>(index)].get() : nullptr;
}

// Unlike the plain pointer, this one keeps the shot alive after the library has dropped it, for as
// long as the caller holds it.
std::shared_ptr<const CCalibrationShot> CCalibrationShotLibrary::GetSharedShot(int index) const {
    if (index < 0 || index >= GetNumberOfCalibrationShots()) return {};
    return m_shots[static_cast<std::size_t>(index)];
}

// Takes over the shot; null adds nothing. There is no test for duplicates, so equal shots can
// stand side by side. The returned pointer survives later additions, because the vector moves its
// shared pointers and not the shots.
CCalibrationShot* CCalibrationShotLibrary::AddCalibrationShot(std::unique_ptr<CCalibrationShot> shot) {
    if (!shot) return nullptr;
    m_shots.push_back(std::shared_ptr<CCalibrationShot>(std::move(shot)));
    return m_shots.back().get();
}

// Looks for this very object by address; a shot with equal contents is not removed.
bool CCalibrationShotLibrary::RemoveCalibrationShot(const CCalibrationShot* shot) {
    auto it = std::find_if(m_shots.begin(), m_shots.end(), [&](const auto& s) { return s.get() == shot; });
    if (!shot || it == m_shots.end()) return false;
    m_shots.erase(it);
    return true;
}

// Removes each shot that agrees in all seven values and returns how many went. An empty type or
// text matches only an empty one here, whereas FindShots takes it as a wildcard.
int CCalibrationShotLibrary::DeleteShot(const CExposureCondition& condition, const std::u16string& name,
                                        const std::u16string& type, const std::u16string& text, std::int32_t testTimeMs,
                                        std::int32_t timeType, std::int32_t analysisNumber) {
    return static_cast<int>(std::erase_if(m_shots, [&](const auto& s) {
        return condition.Matches(s->m_condition) && s->m_name == name && s->m_type == type && s->m_text == text &&
               s->m_testTimeMs == testTimeMs && s->m_timeType == timeType && s->m_analysisNumber == analysisNumber;
    }));
}

// The name must be equal, but an empty type or text accepts any. The result is in library order
// and its pointers are borrowed from the library.
std::vector<const CCalibrationShot*> CCalibrationShotLibrary::FindShots(const CExposureCondition& condition,
                                                                        const std::u16string& name,
                                                                        const std::u16string& type,
                                                                        const std::u16string& text) const {
    std::vector<const CCalibrationShot*> found;
    for (const auto& s : m_shots)
        if (s->m_name == name && condition.Matches(s->m_condition) && (type.empty() || s->m_type == type) &&
            (text.empty() || s->m_text == text))
            found.push_back(s.get());
    return found;
}

// The part of a shot's name before the first backslash is taken as the library name and compared
// without regard to case. Renaming Alloys to Metals turns ALLOYS\Steel into Metals\Steel; a name
// without a backslash is left alone.
int CCalibrationShotLibrary::RenameLibNameInStoredShots(const std::u16string& oldName, const std::u16string& newName) {
    int renamed = 0;
    for (const auto& s : m_shots) {
        const std::size_t slash = s->m_name.find(u'\\');
        if (slash == std::u16string::npos || !plat::EqualsNoCase(s->m_name.substr(0, slash), oldName)) continue;
        // The kept part starts with the backslash itself, so newName must not end in one.
        s->m_name = newName + s->m_name.substr(slash);
        ++renamed;
    }
    return renamed;
}

plat::HRESULT CCalibrationShotLibrary::GetCalibShotSpectrum(QelSpectrumData* into, int beam, int index) const {
    const CCalibrationShot* shot = GetCalibrationShot(index);
    return shot ? shot->CreateSpectrum(beam, into) : plat::E_INVALIDARG;
}

bool CCalibrationShotLibrary::Save() {
    std::size_t reserve = 8;
    // An estimate of the buffer size: a shot of 2048 channels counts 100 + 8192 + 256 = 8548
    // bytes, the 256 being room for its texts.
    for (const auto& s : m_shots) reserve += kMinShotBytes + 4 * s->m_spectrum.counts.size() + 256;
    calfile::Writer w(kMagic, kVersion, reserve);
    w.U32(static_cast<std::uint32_t>(m_shots.size()));
    for (const auto& s : m_shots) WriteShot(w, *s);
    // The count is repeated after the last shot; Load compares the two to notice a body that got
    // out of step.
    w.U32(static_cast<std::uint32_t>(m_shots.size()));
    return calfile::Save(m_filePath, kWhat, w, m_file);
}

// The old shots go first, so after a refused load the library is empty. When BeginLoad returns
// false, Load still succeeds, with no shots.
bool CCalibrationShotLibrary::Load() {
    m_shots.clear();
    calfile::Body file;
    if (!calfile::BeginLoad(m_filePath, kWhat, kMagic, kVersion, file, m_file)) return true;
    if (m_file.refused) return false;
    calfile::Reader r(file.data + file.offset, file.length);
    // Shots gather here and not in m_shots, so a file that fails halfway leaves no partial
    // library.
    std::vector<std::shared_ptr<CCalibrationShot>> shots;
    std::uint32_t count = 0, closing = 0;
    bool ok = r.Count(count, kMinShotBytes);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
        auto shot = std::make_shared<CCalibrationShot>();
        ok = ReadShot(r, *shot, file.version);
        shots.push_back(std::move(shot));
    }
    ok = ok && r.U32(closing) && closing == count && r.EndsWithChecksum(file.checksum);
    if (!ok) return calfile::Refuse(m_filePath, kWhat, "its contents do not read whole or do not match their checksum", m_file);
    m_shots = std::move(shots);
    return true;
}
