// Identity record: bounded texts, name following the ID, version copy.
#include "framework/QuelvaID.h"

#include <algorithm>

namespace framework {

// Null compares like an empty text. At most kQelTextField units are read, so texts that agree over
// the whole field are equal even without a terminator in it.
bool IdTextEquals(const char16_t* a, const char16_t* b) {
    const char16_t* x = a ? a : u"";
    const char16_t* y = b ? b : u"";
    for (int i = 0; i < kQelTextField; ++i) {
        if (x[i] != y[i])
            return false;
        if (x[i] == 0)
            return true;
    }
    return true;
}

// Copies at most kQelTextField - 1 units, so longer text is cut and the field stays terminated.
// The text must not lie in the field itself, which is cleared first.
void CopyIdText(char16_t (&field)[kQelTextField], const char16_t* text) {
    std::fill(std::begin(field), std::end(field), u'\0');
    if (!text)
        return;
    for (int i = 0; i < kQelTextField - 1 && text[i] != 0; ++i)
        field[i] = text[i];
}

} // namespace framework

using framework::CopyIdText;
using framework::IdTextEquals;

CQuelvaID::CQuelvaID() = default;

CQuelvaID::CQuelvaID(const char16_t* id, const VersionRecord& version, const char16_t* name) : version_(version) {
    // Comes before the name is set, because SetID also overwrites the instance name.
    SetID(id);
    if (name) {
        SetClassName(name);
        SetName(name);
    }
}

CQuelvaID::CQuelvaID(const CQuelvaID& other) : TrivialBaseImpl<QelObject>() { CopyFrom(other); }

CQuelvaID& CQuelvaID::operator=(const CQuelvaID& other) {
    CopyFrom(other);
    return *this;
}

CQuelvaID* CQuelvaID::CopyFrom(const CQuelvaID& other) {
    // std::copy does not allow the destination to start inside the source range, so a self-copy is
    // skipped.
    if (&other != this) {
        std::copy(std::begin(other.id_), std::end(other.id_), id_);
        std::copy(std::begin(other.name_), std::end(other.name_), name_);
        std::copy(std::begin(other.className_), std::end(other.className_), className_);
        version_ = other.version_;
    }
    return this;
}

CQuelvaID* CQuelvaID::CopyFrom(const CQuelvaID* other) { return other ? CopyFrom(*other) : this; }

// Resets the instance name to the new ID; a caller that wants a different name has to set it
// afterwards.
void CQuelvaID::SetID(const char16_t* id) {
    CopyIdText(id_, id);
    SetName(id_);
}

// Null matches nothing here, although IdTextEquals alone would equate it with an empty ID.
bool CQuelvaID::IsID(const char16_t* id) const { return id && IdTextEquals(id, id_); }

const char16_t* CQuelvaID::GetName() const { return name_; }

// A null name falls back to the ID.
void CQuelvaID::SetName(const char16_t* name) {
    if (name == id_)
        std::copy(std::begin(id_), std::end(id_), name_);
    else
        CopyIdText(name_, name ? name : id_);
}

bool CQuelvaID::IsName(const char16_t* name) const { return name && IdTextEquals(name, name_); }

const char16_t* CQuelvaID::GetClassName() const { return className_; }

void CQuelvaID::SetClassName(const char16_t* name) { CopyIdText(className_, name); }

void CQuelvaID::GetVersion(VersionRecord& out) const { out = version_; }

void CQuelvaID::SetVersion(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t day,
                           std::int32_t month, std::int32_t year) {
    version_.Set(major, minor, build, day, month, year);
}

void CQuelvaID::SetVersionRecord(const VersionRecord& version) { version_ = version; }
