// Stand-ins for the settings, login and user page tests: a system service with users, password
// settings and numbered values kept in memory, a mode with scripted values, a measurement
// control with a camera and collimator switch; the main dialog that records its calls is the UI
// test fixture's.
#pragma once
#include "pages/MainDialogLink.h"
#include "testing/RecordingSetupDialog.h"
#include "testing/ScriptedMode.h"
#include "framework/TrivialBaseImpl.h"
#include "interfaces/QelMeasurementControl.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelSystem.h"
#include <QString>
#include <map>
#include <string>
#include <vector>

// Answers the system interface from plain containers, so a test can seed state before a page runs
// and read it back afterwards. Accounts, passwords, numbered values and section/key integers live
// in separate members, and the remaining calls return fixed results. Account names are compared
// exactly throughout, while a stored account's password is compared without regard to case. The
// mode fake copies its packaging switch into the named values on each read, and the control fake
// reports two flags the test sets. The condition tabs are rebuilt from these three objects
// together.
class FakeSetupSystem : public TrivialBaseImpl<QelSystem> {
public:
    struct Stored {
        UserAccount account;  // the password in clear, as the test knows it
    };
    // The order counts: EnumerateUsers reports names in insertion order, and tests address
    // accounts by position, as in users[0].
    std::vector<Stored> users;
    // "store/key" -> password; the built-in ones as the system ships them.
    std::map<std::u16string, std::u16string> passwords = {
        {u"UI/BuiltInServicePassword", u"7pq3tr"}, {u"UI/BuiltInFactoryPassword", u"5968"},
        {u"UI/BuiltInUserPassword", u"3092"},      {u"UI/EngineerPassword", u"2481"},
        {u"UI/AdminFallbackPassword", u"a"},       {u"UI/OperatorFallbackPassword", u"o"}};
    std::map<std::u16string, int> ints;                  // "section/key" -> value
    // An id that was not set reads as 0 through GetSystemValue.
    std::map<int, int> values;
    // Names for which DeleteUser gives up before touching the users, to play a store that refuses.
    std::vector<std::u16string> deleteRefused;
    // Names really removed, in order of removal; refused and unknown names are not added.
    std::vector<std::u16string> deleted;

    // Bypasses the checks of AddUser, so a test could store a duplicate name or an empty password
    // here.
    void AddStored(const std::u16string& name, const std::u16string& password, int level) {
        users.push_back({UserAccount{name, password, u"", level}});
    }
    // The result points into the vector: adding or erasing a user can leave it dangling, so look
    // the account up again after a change.
    const Stored* Find(const std::u16string& name) const {
        for (const Stored& s : users)
            if (s.account.name == name) return &s;
        return nullptr;
    }

    // The count() test keeps a read from inserting an entry, which values[id] alone would do.
    int GetSystemValue(int id) override { return values.count(id) ? values[id] : 0; }
    plat::HRESULT SetSystemValue(int id, int value) override {
        values[id] = value;
        return 0;
    }
    float GetSystemValueFloat(int) override { return 0; }
    plat::HRESULT SetSystemValueFloat(int, float) override { return 0; }
    bool GetSettingText(const char16_t*, const char16_t*, const char16_t*, std::u16string&) override { return false; }
    bool GetSetting(const char16_t*, const char16_t*, const char16_t*, plat::VARIANT*) override { return false; }
    plat::HRESULT SetSetting(const char16_t*, const char16_t*, const char16_t*, const char16_t*, bool) override { return 0; }
    bool GetSettingWString(const char16_t*, const char16_t*, const char16_t*, std::u16string& out) override {
        // The text is emptied even though the call reports failure, so a caller cannot go on with
        // an old value.
        out.clear();
        return false;
    }
    plat::HRESULT SetSettingWString(const char16_t*, const char16_t*, const char16_t*, const char16_t*) override { return 0; }
    std::u16string& GetSettingString(std::u16string& out, const char16_t*, const char16_t*, const char16_t*,
                                     const char16_t* def) override {
        // A null default becomes an empty text, because a u16string cannot be assigned from a null
        // pointer.
        out = def ? def : u"";
        return out;
    }
    // The first argument, the store, is not part of the lookup: the same section and key under two
    // stores share one value.
    int GetSettingInt(const char16_t*, const char16_t* section, const char16_t* key, int def) override {
        const auto it = ints.find(std::u16string(section) + u"/" + key);
        return it == ints.end() ? def : it->second;
    }
    plat::HRESULT SetSettingInt(const char16_t*, const char16_t* section, const char16_t* key, int value) override {
        ints[std::u16string(section) + u"/" + key] = value;
        return 0;
    }
    plat::HRESULT DeleteSetting(const char16_t*, const char16_t*, const char16_t*) override { return 0; }
    plat::HRESULT Flush() override { return 0; }
    plat::HRESULT SetPasswordSetting(const char16_t* store, const char16_t* key, const char16_t* password) override {
        passwords[std::u16string(store) + u"/" + key] = password;
        return 0;
    }
    // Three outcomes: -1 when there is no such setting, 0 for a wrong password, 1 for a match. As
    // -1 is also non-zero, callers must compare with 1 and not just test for true. The comparison
    // is case-sensitive.
    int CheckPasswordSetting(const char16_t* store, const char16_t* key, const char16_t* typed) override {
        const auto it = passwords.find(std::u16string(store) + u"/" + key);
        if (it == passwords.end()) return -1;
        return it->second == typed ? 1 : 0;
    }
    // The account is taken by value, so filling in the password from the setting leaves the
    // caller's object alone. A setting that does not exist fails before any user is added.
    plat::HRESULT AddUserWithPasswordSetting(UserAccount account, const char16_t* store, const char16_t* key) override {
        const auto it = passwords.find(std::u16string(store) + u"/" + key);
        if (it == passwords.end()) return plat::E_FAIL;
        account.password = it->second;
        return AddUser(account);
    }
    plat::HRESULT EnumerateUsers(int* count, std::vector<std::u16string>* names, int, int*, int*) override {
        *count = static_cast<int>(users.size());
        // The count is written in any case; names are optional, and a list passed in is emptied
        // first. The remaining output arguments stay untouched.
        if (names) {
            names->clear();
            for (const Stored& s : users) names->push_back(s.account.name);
        }
        return 0;
    }
    bool FindUser(std::u16string name, UserAccount& out) override {
        const Stored* s = Find(name);
        if (!s) return false;
        out = s->account;
        // The password is withheld, so a page that loads an account through this call cannot show
        // it.
        out.password.clear();
        return true;
    }
    plat::HRESULT AddUser(UserAccount account) override {
        // Bad input is told apart from a taken name: an empty name or password gives E_INVALIDARG,
        // a duplicate E_FAIL.
        if (account.name.empty() || account.password.empty()) return plat::E_INVALIDARG;
        if (Find(account.name)) return plat::E_FAIL;
        users.push_back({account});
        return 0;
    }
    plat::HRESULT UpdateUser(UserAccount account) override {
        for (Stored& s : users) {
            if (s.account.name != account.name) continue;
            // An empty password means "keep the old one"; it has to be filled in before the whole
            // account is overwritten on the next line.
            if (account.password.empty()) account.password = s.account.password;
            s.account = account;
            return 0;
        }
        return plat::E_FAIL;
    }
    bool DeleteUser(std::u16string name) override {
        for (const std::u16string& refused : deleteRefused)
            if (refused == name) return false;
        // erase_if removes whatever matches, so comparing sizes tells whether the name existed at
        // all.
        const auto before = users.size();
        std::erase_if(users, [&](const Stored& s) { return s.account.name == name; });
        if (users.size() != before) deleted.push_back(name);
        return users.size() != before;
    }
    bool VerifyUserPassword(std::u16string name, std::u16string password) override {
        const Stored* s = Find(name);
        // The name must match exactly but the password ignores case: "SeCret" opens an account
        // stored with "secret".
        return s && QString::fromStdU16String(s->account.password)
                            .compare(QString::fromStdU16String(password), Qt::CaseInsensitive) == 0;
    }
    bool IsDatabaseReady() override { return true; }
    plat::HRESULT GetAnalyzerSerialNumber(std::u16string&) override { return 1; }
    int CompareAnalyzerSerialNumber(const char16_t*) override { return 1; }
    plat::HRESULT SetAnalyzerSerialNumber(const char16_t*) override { return 0; }
    plat::HRESULT GetSerialNumberText(std::u16string&, int) override { return 1; }
    bool NeedsTimeUpdate() override { return false; }
    plat::HRESULT ForwardValue(unsigned) override { return 0; }
    plat::HRESULT ForwardCode(int) override { return 0; }
    plat::HRESULT GetSimulationStatus(QelSimulationStatus**) override { return plat::E_FAIL; }
    bool QueryDatabase(int, const char16_t*, QelRecordSet**) override { return false; }
    bool QueryDatabaseWithParameters(int, const char16_t*, const std::vector<std::u16string>&, QelRecordSet**) override {
        return false;
    }
    long long GetMaxRecordId(int, const char16_t*, const char16_t*) override { return -1; }
    long long GetMinRecordId(int, const char16_t*, const char16_t*) override { return -1; }
};

// A settings page's mode: its packaging switch is the named value the pages read.
struct FakeSetupMode : uitest::ScriptedMode {
    int packaging = 0;
    plat::HRESULT GetValue(const char16_t* name, plat::VARIANT* value) override {
        // Written anew on each read, whatever name is asked for, so a test may change packaging
        // between two reads.
        named[u"EnablePackagingDirective"] = plat::Variant::FromInt(packaging);
        return ScriptedMode::GetValue(name, value);
    }
};

class FakeSetupControl : public TrivialBaseImpl<QelMeasurementControl> {
public:
    bool camera = false;
    bool collimator = false;
    plat::HRESULT SetLiveVideo(bool) override { return 0; }
    plat::HRESULT SetLiveVideoSetting(int) override { return 0; }
    // Fails even while camera is true: the flag speaks only through HasCamera, and no camera
    // object stands behind it.
    plat::HRESULT GetCamera(QelObject**) override { return plat::E_FAIL; }
    int GetCameraParameter() override { return 0; }
    bool HasCamera() override { return camera; }
    bool HasCollimator() override { return collimator; }
    bool IsVacuumEnabled() override { return false; }
    std::u16string GetStatusText() override { return {}; }
};
