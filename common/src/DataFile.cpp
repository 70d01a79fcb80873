// Loading and saving the data files of every type and version.
#include "common/DataFile.h"

#include "common/FileOps.h"
#include "platform/Text.h"

#include <algorithm>
#include <ctime>

namespace {

// Converts one Record to and from a versioned binary layout: a common head, a body chosen by file
// type, an end mark, extras for some types, a second end mark and a reserved block. Load needs
// OpenRead first and fills a copy, which replaces m_record only on success. Save appends the
// newest layout to the output collected after OpenWrite, and Close commits it. The load and save
// routines mirror each other field by field, so a layout change needs both sides and a version
// test in the loader.
constexpr std::uint16_t kEndMark = 255;
constexpr std::uint32_t kMaxListCount = 0xFFFF;

// kHeadingOnly counts as an element table so that the loader reaches the two labels before it
// stops.
bool IsElementTable(int type) {
    return type == CDataFile::kGrade || type == CDataFile::kHeadingOnly || type == CDataFile::kElementTableWithUnits;
}

// Decides whether the extras contain the option byte block. LoadExtras and SaveExtras must get the
// same answer for a type, or each field after the block is read from the wrong place.
bool HasOptionBytes(int type) {
    switch (type) {
    case 9: case 12: case 13: case 14: case 15: case 26: case 27: case 31: case 32: return true;
    default: return false;
    }
}

// List counts are stored in 16 bits. The savers write both the count and the entries by this
// capped number, so they agree: of 70000 entries the first 65535 are kept.
std::uint16_t ListCount(std::size_t size) { return static_cast<std::uint16_t>(std::min<std::size_t>(size, kMaxListCount)); }

} // namespace

// These four fields must be set before Reset, which carries them over into the fresh record.
CDataFile::CDataFile(int fileType, int kind, std::u16string path) : CBinaryFile(std::move(path)) {
    m_record.fileType = fileType;
    m_record.kind = kind;
    m_record.optionBits = 3;
    m_record.optionFlag = 0;
    Reset();
}

CDataFile::~CDataFile() {
    if (GetMode() != kClosed) Close();
}

// Builds a new record and swaps it in, so a field added to Record returns to its default unless it
// is copied here. File type, kind and the two option fields survive.
void CDataFile::Reset() {
    Record fresh;
    fresh.fileType = m_record.fileType;
    fresh.kind = m_record.kind;
    fresh.optionBits = m_record.optionBits;
    fresh.optionFlag = m_record.optionFlag;
    fresh.time = CurrentLocalTime();
    for (int i = 0; i < 6; ++i) fresh.header[static_cast<std::size_t>(i)] = '0';
    fresh.sampleInfo.Reset();
    // -1 is also what the test time getters return for a beam outside the range.
    fresh.minTestTime.fill(-1);
    fresh.maxTestTime.fill(-1);
    fresh.gradeReal = -1.0f;
    m_record = std::move(fresh);
}

// Closing comes first, so output still being collected goes to the old path before the extension
// changes. Types without a case end up with no extension, and only kFingerprint changes the kind.
void CDataFile::SetFileType(int fileType) {
    Close();
    m_record.fileType = fileType;
    std::u16string path = RemoveExtension(GetPath());
    switch (fileType) {
    case kFingerprint:
        path += u".fng";
        m_record.kind = 1;
        break;
    case kGrade: path += u".grd"; break;
    case kAssay: path += u".asy"; break;
    case kElementTableWithUnits: path += u".asy2"; break;
    default: break;
    }
    SetPath(std::move(path));
}

std::int64_t CDataFile::GetCreationTime() const {
    std::tm t = plat::TmFromSystemTime(m_record.time);
    return static_cast<std::int64_t>(std::mktime(&t));
}

void CDataFile::SetCreationTime(std::int64_t seconds) {
    std::time_t value = static_cast<std::time_t>(seconds);
    std::tm t{};
    // A time that cannot be converted leaves the stored one unchanged.
    if (!localtime_r(&value, &t)) return;
    m_record.time = plat::SystemTimeFromTm(t);
}

// The values go back to 0, while units already present are kept by resize.
void CDataFile::ResizeElementSlots() {
    m_record.slotFirst.assign(kElementSlots, 0.0f);
    m_record.slotSecond.assign(kElementSlots, 0.0f);
    m_record.slotUnit.resize(kElementSlots);
}

// Slots count from 0. Outside the range the getters return 0 or an empty unit, and the setters
// return false and change nothing.
float CDataFile::GetFirstValue(int slot) const {
    return slot >= 0 && slot < GetSlotCount() ? m_record.slotFirst[static_cast<std::size_t>(slot)] : 0.0f;
}

float CDataFile::GetSecondValue(int slot) const {
    return slot >= 0 && slot < GetSlotCount() ? m_record.slotSecond[static_cast<std::size_t>(slot)] : 0.0f;
}

std::u16string CDataFile::GetUnit(int slot) const {
    return slot >= 0 && slot < GetSlotCount() ? m_record.slotUnit[static_cast<std::size_t>(slot)] : std::u16string();
}

bool CDataFile::SetFirstValue(int slot, float value) {
    if (slot < 0 || slot >= GetSlotCount()) return false;
    m_record.slotFirst[static_cast<std::size_t>(slot)] = value;
    return true;
}

bool CDataFile::SetSecondValue(int slot, float value) {
    if (slot < 0 || slot >= GetSlotCount()) return false;
    m_record.slotSecond[static_cast<std::size_t>(slot)] = value;
    return true;
}

bool CDataFile::SetUnit(int slot, std::u16string unit) {
    if (slot < 0 || slot >= GetSlotCount()) return false;
    m_record.slotUnit[static_cast<std::size_t>(slot)] = std::move(unit);
    return true;
}

// The two main elements live in the labels of section 0, which is where element tables, assays and
// a first general section store them.
std::u16string CDataFile::GetMainElement(int which) const {
    const Section& s = m_record.sections[0];
    return which == 0 ? s.label1 : which == 1 ? s.label2 : std::u16string();
}

void CDataFile::SetMainElement(int which, std::u16string symbol) {
    Section& s = m_record.sections[0];
    if (which == 0) s.label1 = std::move(symbol);
    else if (which == 1) s.label2 = std::move(symbol);
}

// Beams count from 1 and the arrays from 0, so beam 1 is entry 0.
std::int32_t CDataFile::GetMinTestTime(int beam) const {
    return beam >= 1 && beam <= kBeams ? m_record.minTestTime[static_cast<std::size_t>(beam - 1)] : -1;
}

std::int32_t CDataFile::GetMaxTestTime(int beam) const {
    return beam >= 1 && beam <= kBeams ? m_record.maxTestTime[static_cast<std::size_t>(beam - 1)] : -1;
}

void CDataFile::SetTestTimes(int beam, std::int32_t minimum, std::int32_t maximum) {
    if (beam < 1 || beam > kBeams) return;
    m_record.minTestTime[static_cast<std::size_t>(beam - 1)] = minimum;
    m_record.maxTestTime[static_cast<std::size_t>(beam - 1)] = maximum;
}

// ---- loading ----

bool CDataFile::Fail() {
    // Keeps a more exact error from the reader. Data that merely ended early set no error there
    // and become kBadStructure here.
    if (!HasError()) SetError(kBadStructure);
    return false;
}

// Call this before sizing a list from a count in the file, so that a damaged count cannot cause a
// huge allocation. bytesEach is the smallest size of an entry; a string needs at least 2 bytes for
// its length. The product is formed in 64 bits. A count that could not be read arrives as 0 but
// still fails, through the state test.
bool CDataFile::HasEnough(std::uint32_t count, std::uint32_t bytesEach) {
    if (HasError() || IsEndOfData()) return false;
    return static_cast<std::uint64_t>(count) * bytesEach <= GetRemaining();
}

bool CDataFile::Load() {
    if (HasError()) return false;  // e.g. the file could not be opened: keep that reason
    if (GetMode() != kReading) {
        SetError(kNotReading);
        return false;
    }
    // Starting from a copy leaves m_record unchanged on failure. It also means that fields absent
    // from an older layout keep the values they had, such as optionBits before version 10.
    Record r = m_record;
    if (!LoadInto(r)) return Fail();
    m_record = std::move(r);
    return true;
}

namespace {
// Reads n floats into v (sized to n) after the caller checked the length.
void ReadFloats(CBinaryFile& f, std::vector<float>& v, std::uint32_t n) {
    v.assign(n, 0.0f);
    for (auto& x : v) x = f.ReadFloat();
}
} // namespace

bool CDataFile::LoadInto(Record& r) {
    const int fileVersion = ReadUInt16();
    if (fileVersion < 1 || fileVersion > kCurrentVersion) return false;
    int version = fileVersion;
    r.version = version;
    if (!ReadBytes(r.header.data(), kHeaderBlockSize)) return false;
    r.time = ReadTime();
    r.sectionReal[0] = ReadFloat();
    r.sectionReal[1] = ReadFloat();
    int storedType = ReadUInt16();
    // A caller that asked for only the names or the heading keeps that type; otherwise the type
    // stored in the file decides how the body is read.
    if (r.fileType != kNameTableOnly && r.fileType != kHeadingOnly) r.fileType = storedType;
    r.kind = ReadUInt16();
    r.headerValue = ReadUInt16();
    r.sectionCount = ReadUInt16();
    // Reads after a failure deliver zeros, so one test covers the whole head.
    if (HasError() || IsEndOfData()) return false;
    const int type = r.fileType;

    if (IsElementTable(type)) {
        r.sections[0].label1 = ReadString();
        r.sections[0].label2 = ReadString();
        if (HasError() || IsEndOfData()) return false;
        if (type == kHeadingOnly) return true;
        r.slotFirst.assign(kElementSlots, 0.0f);
        r.slotSecond.assign(kElementSlots, 0.0f);
        // Before version 13 the file holds no units, so this value stands for each slot.
        r.slotUnit.assign(kElementSlots, u"PPM");
        std::uint32_t n = ReadUInt16();
        // An entry takes two floats, 8 bytes, and from version 13 at least 2 more for the length
        // of its unit. 50 entries of version 13 therefore need at least 500 bytes.
        if (n > static_cast<std::uint32_t>(kElementSlots) || !HasEnough(n, version >= 13 ? 10 : 8)) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            r.slotFirst[i] = ReadFloat();
            r.slotSecond[i] = ReadFloat();
            if (version >= 13) r.slotUnit[i] = ReadString();
        }
        if (version < 9) {
            // Older files kept the light elements in slot 0; they belong in slot 99.
            if (n >= 1) {
                r.slotFirst[99] = r.slotFirst[0];
                r.slotSecond[99] = r.slotSecond[0];
                r.slotUnit[99] = r.slotUnit[0];
                r.slotFirst[0] = r.slotSecond[0] = 0.0f;
                r.slotUnit[0] = u"PPM";
            }
            // Raising the version makes the tests below follow the rules of version 9. A version 7
            // table is thus also checked for the reserved block.
            version = 9;
            r.version = 9;
        }
        // Each version added one field at the end of this part, so the tests must stay in this
        // order.
        if (version >= 10) r.optionBits = ReadUInt16();
        if (version >= 11) r.optionFlag = ReadUInt16();
        if (version >= 12) r.freeText = ReadString();
    } else if (type == kAssay) {
        r.sections[0].label1 = ReadString();
        r.sections[0].label2 = ReadString();
        std::uint32_t m = ReadUInt16();
        if (!HasEnough(m, 4)) return false;
        ReadFloats(*this, r.assayValues, m);
    } else if (type != kEmptyBody) {
        bool stop = false;
        if (!LoadGeneralBody(r, stop)) return false;
        // A name table ends here on purpose; the end marks and all that follows are not read.
        if (stop) return !HasError() && !IsEndOfData();
    }
    if (HasError() || IsEndOfData()) return false;

    // A failed read returns 0, so a file that ends here fails this test too.
    if (ReadUInt16() != kEndMark) return false;
    // Grade, assay and element table files go straight to the second mark, while kEmptyBody has no
    // body but does have extras.
    if (type != kGrade && type != kAssay && type != kElementTableWithUnits) {
        if (!LoadExtras(r)) return false;
    }
    if (ReadUInt16() != kEndMark) return false;
    if (HasError() || IsEndOfData()) return false;
    if (version >= 8) {
        // Files older than version 8 that are read by the rules of version 9 may end here.
        if (fileVersion < 8 && GetRemaining() == 0) return true;
        if (!ReadBytes(r.reserved.data(), kReservedSize)) return false;
    }
    // Tables from before version 14 keep the test times and the grade value that the record
    // already had.
    if (version >= 14 && IsElementTable(type)) {
        for (int b = 0; b < kBeams; ++b) {
            r.minTestTime[static_cast<std::size_t>(b)] = ReadInt32();
            r.maxTestTime[static_cast<std::size_t>(b)] = ReadInt32();
        }
        r.gradeReal = ReadFloat();
    }
    return !HasError() && !IsEndOfData();
}

bool CDataFile::LoadGeneralBody(Record& r, bool& stopAfterNames) {
    const int version = r.version;
    const int type = r.fileType;
    // The count comes from the file and indexes the fixed section array, so it is checked before
    // the loop.
    if (r.sectionCount > kMaxSections) return false;
    for (int s = 0; s < r.sectionCount; ++s) {
        Section& section = r.sections[static_cast<std::size_t>(s)];
        // The record is a copy of the previous one, so old contents are cleared before reading.
        section = Section{};
        section.name = ReadString();
        std::uint32_t n = ReadUInt16();
        if (!HasEnough(n, 2)) return false;
        section.items.resize(n);
        for (auto& item : section.items) item = ReadString();
        if (type == kNameTableOnly) {
            // Each item has 12 bytes that are not needed for the names, and the section has 4
            // more: 5 items make 64 bytes. They must be consumed to reach the labels.
            std::uint32_t skip = 12 * n + 4;
            if (!HasEnough(skip, 1)) return false;
            std::vector<std::uint8_t> ignored(skip);
            ReadBytes(ignored.data(), skip);
        } else {
            // Counts the float arrays of n entries: four from version 7, two before, and one more
            // for kind 1. The extra 1 below is secondReal. With 10 items, version 7 and kind 1
            // this is 51 floats, or 204 bytes.
            const std::uint32_t arrays = (version >= 7 ? 4 : 2) + (r.kind == 1 ? 1 : 0);
            if (!HasEnough(n * arrays + 1, 4)) return false;
            ReadFloats(*this, section.first, n);
            ReadFloats(*this, section.second, n);
            section.secondReal = ReadFloat();
            if (version >= 7) {
                ReadFloats(*this, section.third, n);
                ReadFloats(*this, section.fourth, n);
            } else {
                // Older files lack these two arrays; they are filled so that all arrays have one
                // value per item.
                section.third.assign(n, -1000.0f);
                section.fourth.assign(n, -1000.0f);
            }
            if (r.kind == 1) ReadFloats(*this, section.fifth, n);
        }
        section.label1 = ReadString();
        section.label2 = ReadString();
        if (ReadUInt16() != kEndMark || HasError() || IsEndOfData()) return false;
    }
    for (int s = r.sectionCount; s < kMaxSections; ++s) {
        // Sections the file does not carry keep only the section real of the head.
        Section& section = r.sections[static_cast<std::size_t>(s)];
        section = Section{};
    }
    if (r.kind == 1) {
        r.names.clear();
        r.entries.clear();
        r.slotFirst.clear();
        r.slotSecond.clear();
        r.slotUnit.clear();
        r.assayValues.clear();
        // The index bytes come before the names they refer to, so they are held until the name
        // table has been read.
        std::uint32_t m = ReadUInt16();
        if (!HasEnough(m, 1)) return false;
        std::vector<std::uint8_t> indexes(m);
        ReadBytes(indexes.data(), m);
        std::uint32_t k = ReadUInt16();
        if (!HasEnough(k, 2)) return false;
        r.names.resize(k);
        for (auto& name : r.names) name = ReadString();
        if (HasError() || IsEndOfData()) return false;
        r.entries.reserve(m);
        for (std::uint8_t index : indexes) {
            // kNoName gives an empty entry. With two names, index 1 gives the second name and
            // index 2 rejects the file.
            if (index == kNoName) r.entries.emplace_back();
            else if (index < k) r.entries.push_back(r.names[index]);
            else return false;  // points past the name table
        }
        // Up to version 3 a list of four-byte values follows. It is not kept, but must be read
        // past to reach the next field.
        if (version <= 3) {
            std::uint32_t c = ReadUInt16();
            if (!HasEnough(c, 4)) return false;
            std::vector<std::uint8_t> ignored(static_cast<std::size_t>(c) * 4);
            ReadBytes(ignored.data(), c * 4);
        }
        if (type == kNameTableOnly) stopAfterNames = true;
    } else if (r.kind == 3) {
        std::uint32_t k = ReadUInt16();
        if (!HasEnough(k, 2)) return false;
        r.names.resize(k);
        for (auto& name : r.names) name = ReadString();
    }
    return !HasError() && !IsEndOfData();
}

bool CDataFile::LoadExtras(Record& r) {
    const int version = r.version;
    std::uint32_t a = ReadUInt16();
    if (!HasEnough(a, 2)) return false;
    r.textList.resize(a);
    for (auto& text : r.textList) text = ReadString();
    std::uint32_t b = ReadUInt16();
    if (!HasEnough(b, 4)) return false;
    ReadFloats(*this, r.realList, b);
    std::uint32_t c = ReadUInt16();
    if (!HasEnough(c, 4)) return false;
    ReadFloats(*this, r.pairedFirst, c);
    std::uint32_t c2 = ReadUInt16();
    if (c2 > c || !HasEnough(c2, 4)) return false;  // the second list is sized by the first
    ReadFloats(*this, r.pairedSecond, c2);
    // Both lists end up equally long: counts of 3 and 2 give the second list a final 0.
    r.pairedSecond.resize(c, 0.0f);
    if (HasOptionBytes(r.fileType)) {
        std::uint32_t d = ReadUInt16();
        // The additional byte is the flag after the block.
        if (!HasEnough(d + 1, 1)) return false;
        r.optionBytes.assign(d, 0);
        ReadBytes(r.optionBytes.data(), d);
        r.optionBytesFlag = ReadUInt8() != 0;
    }
    if (version >= 3) {
        std::uint32_t e = ReadUInt16();
        // A pair takes at least 6 bytes: the length of its name and a float.
        if (!HasEnough(e, 6)) return false;
        r.namedReals.resize(e);
        for (auto& [name, value] : r.namedReals) {
            name = ReadString();
            value = ReadFloat();
        }
    }
    if (version >= 2) {
        std::uint32_t f = ReadUInt16();
        if (!HasEnough(f, 4)) return false;
        r.textPairs.resize(f);
        for (auto& [first, second] : r.textPairs) {
            first = ReadString();
            second = ReadString();
        }
    }
    if (ReadUInt16() != kEndMark || HasError() || IsEndOfData()) return false;
    r.sampleInfo.flag = ReadUInt16() != 0;
    r.sampleInfo.value = ReadUInt16();
    for (auto& x : r.sampleInfo.reals) x = ReadFloat();
    // Before version 5 the file holds no count here, and the number of pairs is fixed at 8.
    std::uint32_t g = version >= 5 ? ReadUInt16() : 8;
    if (!HasEnough(g, 4)) return false;
    r.secondTextPairs.resize(g);
    for (auto& [first, second] : r.secondTextPairs) {
        first = ReadString();
        second = ReadString();
    }
    if (version >= 6)
        for (auto& text : r.texts) text = ReadString();
    return !HasError() && !IsEndOfData();
}

// ---- saving ----

namespace {
// Writes exactly n values and pads a shorter list with 0, so the file matches the count already
// written even if the lists of a record differ in length.
void WriteFloats(CBinaryFile& f, const std::vector<float>& v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) f.WriteFloat(i < v.size() ? v[i] : 0.0f);
}
} // namespace

// Only collects output and returns nothing. Test the error after Close to learn whether the file
// was written. The record itself also moves to the current version.
void CDataFile::Save() {
    Record& r = m_record;
    r.version = kCurrentVersion;
    const int type = r.fileType;
    // General types write one block per section, so the count in the head is clamped just as
    // SaveGeneralBody clamps its loop. The other types have no section blocks and keep their
    // number.
    const int sections = IsElementTable(type) || type == kAssay || type == kEmptyBody
                             ? r.sectionCount
                             : std::clamp(r.sectionCount, 0, static_cast<int>(kMaxSections));
    WriteInt16(static_cast<std::uint16_t>(kCurrentVersion));
    WriteBytes(r.header.data(), kHeaderBlockSize);
    WriteTime(r.time);
    WriteFloat(r.sectionReal[0]);
    WriteFloat(r.sectionReal[1]);
    WriteInt16(static_cast<std::uint16_t>(type));
    WriteInt16(static_cast<std::uint16_t>(r.kind));
    WriteInt16(static_cast<std::uint16_t>(r.headerValue));
    WriteInt16(static_cast<std::uint16_t>(sections));

    if (IsElementTable(type)) {
        WriteString(r.sections[0].label1);
        WriteString(r.sections[0].label2);
        std::uint16_t n = ListCount(r.slotFirst.size());
        WriteInt16(n);
        for (std::size_t i = 0; i < n; ++i) {
            WriteFloat(r.slotFirst[i]);
            WriteFloat(i < r.slotSecond.size() ? r.slotSecond[i] : 0.0f);
            // A missing unit becomes an empty string, because the loader expects one for each
            // slot.
            WriteString(i < r.slotUnit.size() ? r.slotUnit[i] : std::u16string());
        }
        WriteInt16(static_cast<std::uint16_t>(r.optionBits));
        WriteInt16(static_cast<std::uint16_t>(r.optionFlag));
        WriteString(r.freeText);
    } else if (type == kAssay) {
        WriteString(r.sections[0].label1);
        WriteString(r.sections[0].label2);
        std::uint16_t m = ListCount(r.assayValues.size());
        WriteInt16(m);
        WriteFloats(*this, r.assayValues, m);
    } else if (type != kEmptyBody) {
        SaveGeneralBody();
    }
    // Both marks are written for each type, with the extras between them or nothing.
    WriteInt16(kEndMark);
    if (type != kGrade && type != kAssay && type != kElementTableWithUnits) SaveExtras();
    WriteInt16(kEndMark);
    WriteBytes(r.reserved.data(), kReservedSize);
    if (IsElementTable(type)) {
        for (int b = 0; b < kBeams; ++b) {
            WriteInt32(r.minTestTime[static_cast<std::size_t>(b)]);
            WriteInt32(r.maxTestTime[static_cast<std::size_t>(b)]);
        }
        WriteFloat(r.gradeReal);
    }
}

void CDataFile::SaveGeneralBody() {
    const Record& r = m_record;
    const int sections = std::clamp(r.sectionCount, 0, static_cast<int>(kMaxSections));
    for (int s = 0; s < sections; ++s) {
        const Section& section = r.sections[static_cast<std::size_t>(s)];
        WriteString(section.name);
        std::uint16_t n = ListCount(section.items.size());
        WriteInt16(n);
        for (std::size_t i = 0; i < n; ++i) WriteString(section.items[i]);
        if (r.fileType == kNameTableOnly) {
            // Fills the place that the loader skips for name tables, so the size must stay 12
            // bytes per item plus 4.
            std::vector<std::uint8_t> zeros(12u * n + 4u, 0);
            WriteBytes(zeros.data(), static_cast<std::uint32_t>(zeros.size()));
        } else {
            WriteFloats(*this, section.first, n);
            WriteFloats(*this, section.second, n);
            WriteFloat(section.secondReal);
            WriteFloats(*this, section.third, n);
            WriteFloats(*this, section.fourth, n);
            if (r.kind == 1) WriteFloats(*this, section.fifth, n);
        }
        WriteString(section.label1);
        WriteString(section.label2);
        WriteInt16(kEndMark);
    }
    if (r.kind == 1) {
        std::uint16_t m = ListCount(r.entries.size());
        WriteInt16(m);
        for (std::size_t i = 0; i < m; ++i) {
            std::uint8_t index = kNoName;
            // The index is one byte and kNoName is reserved, so only names below that position can
            // be referred to. The first match without regard to case wins: with names Fe and Cu,
            // the entry cu is stored as 1. An entry without a match is stored as kNoName and loads
            // as empty.
            for (std::size_t k = 0; k < r.names.size() && k < kNoName; ++k)
                if (plat::EqualsNoCase(r.names[k], r.entries[i])) {
                    index = static_cast<std::uint8_t>(k);
                    break;
                }
            WriteUInt8(index);
        }
    }
    // For kind 1 the names follow the index list, in the order the loader expects.
    if (r.kind == 1 || r.kind == 3) {
        std::uint16_t k = ListCount(r.names.size());
        WriteInt16(k);
        for (std::size_t i = 0; i < k; ++i) WriteString(r.names[i]);
    }
}

void CDataFile::SaveExtras() {
    const Record& r = m_record;
    std::uint16_t a = ListCount(r.textList.size());
    WriteInt16(a);
    for (std::size_t i = 0; i < a; ++i) WriteString(r.textList[i]);
    std::uint16_t b = ListCount(r.realList.size());
    WriteInt16(b);
    WriteFloats(*this, r.realList, b);
    // The longer list sets the count for both, and WriteFloats pads the other. The count is
    // written twice because the loader reads one for each list and refuses a second one above the
    // first.
    std::uint16_t c = ListCount(std::max(r.pairedFirst.size(), r.pairedSecond.size()));
    WriteInt16(c);
    WriteFloats(*this, r.pairedFirst, c);
    WriteInt16(c);
    WriteFloats(*this, r.pairedSecond, c);
    if (HasOptionBytes(r.fileType)) {
        std::uint16_t d = ListCount(r.optionBytes.size());
        WriteInt16(d);
        WriteBytes(r.optionBytes.data(), d);
        WriteUInt8(r.optionBytesFlag ? 1 : 0);
    }
    // Named reals come before text pairs, although the loader knows the pairs from version 2 and
    // the reals only from version 3.
    std::uint16_t e = ListCount(r.namedReals.size());
    WriteInt16(e);
    for (std::size_t i = 0; i < e; ++i) {
        WriteString(r.namedReals[i].first);
        WriteFloat(r.namedReals[i].second);
    }
    std::uint16_t f = ListCount(r.textPairs.size());
    WriteInt16(f);
    for (std::size_t i = 0; i < f; ++i) {
        WriteString(r.textPairs[i].first);
        WriteString(r.textPairs[i].second);
    }
    WriteInt16(kEndMark);
    WriteInt16(r.sampleInfo.flag ? 1 : 0);
    WriteInt16(r.sampleInfo.value);
    for (float x : r.sampleInfo.reals) WriteFloat(x);
    // The number of pairs is written explicitly, as the loader expects from version 5 on.
    std::uint16_t g = ListCount(r.secondTextPairs.size());
    WriteInt16(g);
    for (std::size_t i = 0; i < g; ++i) {
        WriteString(r.secondTextPairs[i].first);
        WriteString(r.secondTextPairs[i].second);
    }
    for (const auto& text : r.texts) WriteString(text);
}
