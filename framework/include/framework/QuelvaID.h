// The identity record of a framework object: ID text, instance name, class name and version.
#pragma once
#include "framework/TrivialBaseImpl.h"
#include "framework/VersionRecord.h"

// Every text field holds at most 49 characters and the terminator; longer texts are cut.
inline constexpr int kQelTextField = 50;

namespace framework {
// Case-sensitive comparison over at most 50 characters; null counts as the empty text.
QUELVA_EXPORT bool IdTextEquals(const char16_t* a, const char16_t* b);
// Copies at most 49 characters of text (null: empty) into a 50-character field.
QUELVA_EXPORT void CopyIdText(char16_t (&field)[kQelTextField], const char16_t* text);
} // namespace framework

class QUELVA_EXPORT CQuelvaID : public TrivialBaseImpl<QelObject> {
public:
    CQuelvaID();
    // Version as given, ID set through SetID; class and instance name both take name; without one
    // the class name is empty and the instance name is the ID.
    CQuelvaID(const char16_t* id, const VersionRecord& version, const char16_t* name = nullptr);
    CQuelvaID(const CQuelvaID& other);
    CQuelvaID& operator=(const CQuelvaID& other);

    const char16_t* GetID() override { return id_; }

    virtual CQuelvaID* CopyFrom(const CQuelvaID& other);
    virtual CQuelvaID* CopyFrom(const CQuelvaID* other);
    virtual void SetID(const char16_t* id);
    virtual bool IsID(const char16_t* id) const;
    virtual const char16_t* GetName() const;
    virtual void SetName(const char16_t* name);
    virtual bool IsName(const char16_t* name) const;
    virtual const char16_t* GetClassName() const;
    virtual void SetClassName(const char16_t* name);
    virtual void GetVersion(VersionRecord& out) const;
    virtual void SetVersion(std::int32_t major, std::int32_t minor, std::int32_t build, std::int32_t day,
                            std::int32_t month, std::int32_t year);
    virtual void SetVersionRecord(const VersionRecord& version);

    const char16_t* IdText() const { return id_; }

private:
    char16_t id_[kQelTextField] = {};
    char16_t name_[kQelTextField] = {};
    char16_t className_[kQelTextField] = {};
    VersionRecord version_;
};
