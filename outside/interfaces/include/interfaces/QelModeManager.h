// The analysis modes: the list offered to the operator, each mode's methods, and the current mode.
#pragma once
#include "framework/QelObject.h"
#include "interfaces/QelCollection.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelResults.h"
#include <cstdint>
#include <vector>

inline constexpr const char16_t* kQelModeManagerId = u"{B4B5A9D8-B31E-42f4-8DEB-7443269458ED}";
inline constexpr const char16_t* kQelModeCollectionId = u"{A81E4C3D-2B6F-4E19-9C7A-5D3F8B2E1A06}";
inline constexpr const char16_t* kQelMethodListId = u"{6F2D9A1B-4C8E-4B3F-A5D7-1E9C3B7F2A48}";

// The modes offered to the operator, in display order.
class QelModeCollection : public QelObject {
public:
    virtual std::uint16_t GetCount() = 0;
    // The mode (with its active method) at that position, add-referenced; E_INVALIDARG out of range.
    virtual plat::HRESULT GetItem(int index, QelMode** out) = 0;
    // -1 out of range.
    virtual int GetItemModeId(int index) = 0;

protected:
    ~QelModeCollection() = default;
};

// The methods of one mode; items are QelMode objects (VT_UNKNOWN), one per method.
class QelMethodList : public QelCollection {
protected:
    ~QelMethodList() = default;
};

class QelModeManager : public QelObject {
public:
    // The mode object of a mode id with method number methodIndex (0-based) or, for -1, its active
    // method; E_INVALIDARG for an unknown mode or method.
    virtual plat::HRESULT GetModeEx(QelMode** out, int modeId, int methodIndex) = 0;
    plat::HRESULT GetMode(QelMode** out, int modeId) { return GetModeEx(out, modeId, -1); }
    // The current mode with its active method; S_FALSE and null before any mode was selected and
    // when the stored current mode no longer exists.
    virtual plat::HRESULT GetCurrentMode(QelMode** out) = 0;
    // The mode asked for last (the same as the current one once the change is done).
    virtual plat::HRESULT GetSelectedMode(QelMode** out) = 0;
    virtual plat::HRESULT GetModeCollection(QelModeCollection** out) = 0;
    virtual plat::HRESULT GetModeList(int modeId, QelMethodList** out) = 0;
    virtual plat::HRESULT GetAllModes(std::vector<int>& modeIds) = 0;
    // The mode's title; empty for an unknown mode.
    virtual std::u16string GetModeName(int modeId) = 0;
    // The name a list shows for the mode (method -1: its current method); GetModeName by default.
    virtual std::u16string GetModeDisplayName(int modeId, int method) {
        (void)method;
        return GetModeName(modeId);
    }

    // 0 when the mode has no method of that name (names ignore letter case).
    virtual QelMethodHandle FindMethod(int modeId, const char16_t* name) = 0;
    // A new method with the mode's values; QEL_E_ALREADY_EXISTS (0x80040207) for a name in use,
    // E_INVALIDARG for an empty name. flag 1 copies the active method's values.
    virtual plat::HRESULT CreateMethod(QelMode** out, int modeId, const char16_t* name, int flag) = 0;
    // The last method of a mode cannot be deleted (E_ACCESSDENIED); deleting the active method makes
    // the first remaining one active.
    virtual plat::HRESULT DeleteMethod(int modeId, QelMethodHandle method) = 0;
    virtual plat::HRESULT RenameMethod(int modeId, QelMethodHandle method, const char16_t* newName) = 0;
    // Makes the method active and its mode current; the change is stored and announced
    // asynchronously on the event hub: ModeChangedEvent, then SystemStateChangedEvent.
    virtual plat::HRESULT SelectMethod(int modeId, QelMethodHandle method) = 0;
    // Makes the method active within its mode and stores it; the current mode stays as it is.
    virtual plat::HRESULT ActivateMethod(int modeId, QelMethodHandle method) {
        (void)modeId, (void)method;
        return plat::E_NOTIMPL;
    }
    // The same for a mode with method number methodIndex, -1 its active method; mode id -1 selects
    // the current mode again (the last stored one after a restart, else the first mode).
    virtual plat::HRESULT SetCurrentMode(int modeId, int methodIndex) = 0;

protected:
    ~QelModeManager() = default;
};
