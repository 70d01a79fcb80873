// The abstract framework object: its own identity and the ID comparison with another object.
#include "framework/Quelva.h"

CQuelva::CQuelva() : CQuelvaID(kId, VersionRecord::Of(1, 0, 0, 16, 3, 2006)) { SetClassName(u"CQuelva"); }

CQuelva::CQuelva(const char16_t* id, const VersionRecord& version, const char16_t* className,
                 const char16_t* instanceName)
    : CQuelvaID(id, version) {
    SetClassName(className);
    if (instanceName)
        SetName(instanceName);
}

CQuelva* CQuelva::CopyFrom(const CQuelva& other) {
    CQuelvaID::CopyFrom(other);
    return this;
}

CQuelva* CQuelva::CopyFrom(const CQuelva* other) { return other ? CopyFrom(*other) : this; }

bool CQuelva::IsSameID(QelObject* other) const { return other && IsID(other->GetID()); }
