// The abstract base of every framework object.
#pragma once
#include "framework/QuelvaID.h"

class QUELVA_EXPORT CQuelva : public CQuelvaID {
public:
    static constexpr const char16_t* kId = u"{9B8B5EF9-8BDC-4ca8-ABA0-E982D7E18115}";

    CQuelva();
    // For derived classes: their ID, version and class name; the instance name is the given one,
    // else the ID.
    CQuelva(const char16_t* id, const VersionRecord& version, const char16_t* className,
            const char16_t* instanceName = nullptr);

    virtual CQuelva* CopyFrom(const CQuelva& other);
    virtual CQuelva* CopyFrom(const CQuelva* other);
    using CQuelvaID::CopyFrom;
    // IsID of the other object's GetID.
    virtual bool IsSameID(QelObject* other) const;
    // Deletes the object through its virtual destructor.
    virtual void Delete() = 0;

    bool debug = false;
};
