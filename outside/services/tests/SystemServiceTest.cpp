// Contract of the system service: named settings, system values, password settings, users, the
// serial number and database queries, over a real settings database in a scratch folder.
#include "ProfileFiles.h"
#include "TestContext.h"
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
// Reads in binary mode, so a comparison with the written bytes is exact. A file that cannot be
// opened gives an empty string, not an error.
std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file of the folder, for checks that a secret is nowhere on disk.
std::string AllBytes(const std::filesystem::path& folder) {
    // Takes in files of subfolders and any that lie beside the database. A write still held back
    // by the service is not in them, so the tests call Flush() before they search.
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) all += FileBytes(entry.path());
    return all;
}

// Searches for the text in both forms a database may hold: the char16_t units as they lie in
// memory, two bytes each, and UTF-8. On a little-endian machine "ab" is sought as 61 00 62 00 and
// as 61 62. Letter case must match, so a copy stored in another case would not be found.
bool ContainsUtf16(const std::string& bytes, std::u16string_view text) {
    const std::string needle(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return bytes.find(needle) != std::string::npos || bytes.find(plat::ToUtf8(text)) != std::string::npos;
}
} // namespace

class SystemServiceTest : public ServicesTest {
protected:
    // Asks for the service by its id at each call. Tests call it again after Reopen() instead of
    // going on with the pointer they had before.
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
};

TEST_F(SystemServiceTest, BothArgumentOrdersReachOneEntry) {
    auto system = System();
    // Written through the VARIANT-style (section, profile, key) operation ...
    ASSERT_EQ(plat::S_OK, system->SetSetting(u"UI", u"user", u"LastMode", u"22", true));
    // ... read through the typed (store/profile, section, key) ones, and the other way round.
    EXPECT_EQ(22, system->GetSettingInt(u"user", u"UI", u"LastMode", -1));
    std::u16string text;
    EXPECT_EQ(u"22", system->GetSettingString(text, u"user", u"UI", u"LastMode", u"none"));

    ASSERT_EQ(plat::S_OK, system->SetSettingInt(u"User1", u"General", u"BypassLogin", 1));
    plat::Variant value;
    ASSERT_TRUE(system->GetSetting(u"General", u"User1", u"BypassLogin", &value));
    // The entry was written as the integer 1 but comes back as a BSTR: the VARIANT read gives text
    // whatever call wrote it, so a caller that wants a number has to convert it or use
    // GetSettingInt.
    EXPECT_EQ(plat::VT_BSTR, value.vt);
    EXPECT_EQ(u"1", plat::BstrView(value.bstrVal));
    ASSERT_TRUE(system->GetSettingText(u"general", u"USER1", u"bypasslogin", text)); // letter case ignored
    EXPECT_EQ(u"1", text);

    // The two orders name one entry: a typed write replaces the earlier VARIANT write.
    ASSERT_EQ(plat::S_OK, system->SetSettingInt(u"user", u"UI", u"LastMode", 5));
    ASSERT_TRUE(system->GetSettingWString(u"UI", u"user", u"LastMode", text));
    EXPECT_EQ(u"5", text);
    // A swapped section and profile is a different entry.
    EXPECT_FALSE(system->GetSettingText(u"user", u"UI", u"LastMode", text));
}

TEST_F(SystemServiceTest, MissingSettingsGiveDefaultsAndLeaveOutputs) {
    auto system = System();
    EXPECT_EQ(7, system->GetSettingInt(u"user", u"MiscSettings", u"MiningToggle", 7));
    // The outputs are filled beforehand, here and with the VT_I4 below, so that a read which
    // touches them on a miss would show.
    std::u16string text = u"kept";
    EXPECT_FALSE(system->GetSettingText(u"General", u"User1", u"Nothing", text));
    EXPECT_EQ(u"kept", text);
    plat::Variant value = plat::Variant::FromInt(3);
    EXPECT_FALSE(system->GetSetting(u"General", u"User1", u"Nothing", &value));
    EXPECT_EQ(plat::VT_I4, value.vt);
    // On the same miss this read empties its output, whereas GetSettingText leaves it alone. A
    // fallback placed in the buffer beforehand survives only with GetSettingText.
    EXPECT_FALSE(system->GetSettingWString(u"General", u"User1", u"Nothing", text));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(u"dflt",
              system->GetSettingString(text, u"user", u"General", u"Nothing", std::u16string(u"dflt")));
    // A text that is not a whole number reads as the default.
    system->SetSettingWString(u"General", u"User1", u"NotANumber", u"12abc");
    // The whole text must be a number. A parser that stopped at the first letter would return 12
    // here instead of the default -4.
    EXPECT_EQ(-4, system->GetSettingInt(u"User1", u"General", u"NotANumber", -4));
    // Deleting uses (profile, section, key).
    EXPECT_EQ(plat::S_OK, system->DeleteSetting(u"User1", u"General", u"NotANumber"));
    // Deleting an entry that is not there is no failure: S_FALSE is a success code, so a caller
    // that needs to know must compare with it.
    EXPECT_EQ(plat::S_FALSE, system->DeleteSetting(u"User1", u"General", u"NotANumber"));
    EXPECT_FALSE(system->GetSettingText(u"General", u"User1", u"NotANumber", text));
}

TEST_F(SystemServiceTest, SettingsSurviveReopeningTheDatabase) {
    {
        // The block makes the service pointer go away before Reopen(), so the reads below come
        // from a database opened afresh.
        auto system = System();
        // The last argument tells whether this write ends its group: false here, true on the next
        // line. Both have to be found after reopening.
        system->SetSetting(u"PrintOption", u"user", u"Copies", u"2", false);
        system->SetSetting(u"PrintOption", u"user", u"Header", u"Отчёт", true);
        system->SetSettingWString(u"international", u"User1", u"Decimal", u".");
        system->SetSystemValue(3003, 1);
        system->SetSystemValueFloat(5008, 2.5f);
    }
    Reopen();
    auto system = System();
    std::u16string text;
    ASSERT_TRUE(system->GetSettingText(u"PrintOption", u"user", u"Copies", text));
    EXPECT_EQ(u"2", text);
    ASSERT_TRUE(system->GetSettingText(u"PrintOption", u"user", u"Header", text));
    EXPECT_EQ(u"Отчёт", text);
    ASSERT_TRUE(system->GetSettingWString(u"international", u"User1", u"Decimal", text));
    EXPECT_EQ(u".", text);
    EXPECT_EQ(1, system->GetSystemValue(3003));
    EXPECT_FLOAT_EQ(2.5f, system->GetSystemValueFloat(5008));
    EXPECT_EQ(0, system->GetSystemValue(3004)); // never set
}

TEST_F(SystemServiceTest, GroupedWritesReachAnotherProcessOnceTheLastIsWritten) {
    auto system = System();
    // First and Second form one group, ended by the true. Pending opens another that no later
    // write ends, so it depends on the Flush() below to become visible to the second process.
    system->SetSetting(u"General", u"User1", u"First", u"a", false);
    system->SetSetting(u"General", u"User1", u"Second", u"b", true);
    system->SetSetting(u"General", u"User1", u"Pending", u"c", false);
    system->Flush(); // the export page and the host flush: pending writes are committed

    // A second process (this test program, running the check below) opens the same database,
    // finds all three and writes one back.
    const std::string command =
        "QELSERVICES_CHILD_FOLDER='" + folder_.string() + "' /proc/" + std::to_string(getpid()) +
        "/exe --gtest_filter=SystemServiceChild.ReadsAndWritesForParent >/dev/null 2>&1";
    // The call blocks until the child is done, so its write is complete before the read below. The
    // command names the pid because /proc/self would mean a process of the shell, not this one.
    // WEXITSTATUS has a meaning only after WIFEXITED, hence the ASSERT first.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    // Exit status 0 alone proves little, since a skipped test also ends with 0; the 42 shows that
    // the child really ran. It also shows that this service, open all along, sees a value another
    // process wrote later.
    EXPECT_EQ(42, system->GetSettingInt(u"User1", u"General", u"FromChild", 0));
}

// The other process's half of the test above; does nothing when run on its own.
TEST(SystemServiceChild, ReadsAndWritesForParent) {
    // The parent passes the folder through the environment of the command. Without it there is no
    // database to open, and the skip keeps an ordinary run of all tests from failing here.
    const char* folder = std::getenv("QELSERVICES_CHILD_FOLDER");
    if (!folder) GTEST_SKIP() << "run by GroupedWritesReachAnotherProcessOnceTheLastIsWritten";
    auto ctx = MakeContext(folder);
    {
        auto other = ctx->Get<QelSystem>(kQelSystemId);
        std::u16string a, b, c;
        EXPECT_TRUE(other->GetSettingText(u"General", u"User1", u"First", a));
        EXPECT_TRUE(other->GetSettingText(u"General", u"User1", u"Second", b));
        EXPECT_TRUE(other->GetSettingText(u"General", u"User1", u"Pending", c));
        EXPECT_EQ(u"a", a);
        EXPECT_EQ(u"b", b);
        EXPECT_EQ(u"c", c);
        EXPECT_EQ(plat::S_OK, other->SetSettingInt(u"User1", u"General", u"FromChild", 42));
    }
    // The service pointer is already gone at the end of the block above; only then is the context
    // released, and its self pointer last.
    ctx->ReleaseAll();
    ctx->self.reset();
}

TEST_F(SystemServiceTest, PasswordSettingsAreStoredHashedAndCheckedExactly) {
    auto system = System();
    // The prompts' stored passwords go through the ordinary setting write, as the pages do it.
    ASSERT_EQ(plat::S_OK, system->SetSetting(u"password", u"user", u"admin", u"Zq7-secret", true));
    // This call takes no section. The entry written above under the section "password" is checked
    // below in the same way, so that section name alone makes an ordinary write a password write.
    ASSERT_EQ(plat::S_OK, system->SetPasswordSetting(u"user", u"operator", u"Op3rator!"));
    // The result has three values: 1 for a match, 0 for a wrong password, -1 when no such entry
    // exists. It must not be used as a bool, because -1 would count as true.
    EXPECT_EQ(1, system->CheckPasswordSetting(u"user", u"admin", u"Zq7-secret"));
    EXPECT_EQ(0, system->CheckPasswordSetting(u"user", u"admin", u"zq7-SECRET")); // letter case counts
    EXPECT_EQ(1, system->CheckPasswordSetting(u"user", u"operator", u"Op3rator!"));
    EXPECT_EQ(-1, system->CheckPasswordSetting(u"user", u"nobody", u"x"));
    // Nothing gives the password back: a stored one reads as the marker, so a page comparing
    // texts refuses every entry instead of taking its fallback password.
    std::u16string text;
    EXPECT_EQ(kHashedPasswordMarker, system->GetSettingString(text, u"user", u"password", u"admin", u""));
    ASSERT_TRUE(system->GetSettingText(u"password", u"user", u"admin", text));
    EXPECT_EQ(kHashedPasswordMarker, text);
    EXPECT_EQ(u"", system->GetSettingString(text, u"user", u"password", u"nobody", u""));

    // The built-in passwords are settings with their old values as defaults.
    struct Case {
        const char16_t* key;
        const char16_t* password;
    } builtIn[] = {{u"BuiltInServicePassword", u"7pq3tr"},
                   {u"BuiltInFactoryPassword", u"5968"},
                   {u"BuiltInUserPassword", u"3092"},
                   {u"EngineerPassword", u"2481"},
                   {u"AdminFallbackPassword", u"a"},
                   {u"OperatorFallbackPassword", u"o"}};
    // Nothing has written these entries in this test, so each match must come from a default. The
    // key is added to the message because the loop would not show which one failed.
    for (const Case& c : builtIn)
        EXPECT_EQ(1, system->CheckPasswordSetting(u"UI", c.key, c.password)) << plat::ToUtf8(c.key);
    ASSERT_EQ(plat::S_OK, system->SetPasswordSetting(u"UI", u"EngineerPassword", u"new-engineer"));
    // Once a password is stored, the default no longer counts beside it.
    EXPECT_EQ(0, system->CheckPasswordSetting(u"UI", u"EngineerPassword", u"2481"));

    // An account can be given a password setting's password without its text passing here;
    // it then matches as account passwords do, whatever the letter case.
    ASSERT_EQ(plat::S_OK, system->SetPasswordSetting(u"UI", u"BuiltInFactoryPassword", u"Fx-9"));
    // The setting was just given a password with letters, since the digits of its default could
    // not show that letter case is ignored for accounts.
    UserAccount admin;
    admin.name = u"admi";
    admin.level = 1;
    ASSERT_EQ(plat::S_OK, system->AddUserWithPasswordSetting(admin, u"UI", u"BuiltInFactoryPassword"));
    EXPECT_TRUE(system->VerifyUserPassword(u"admi", u"fx-9"));
    // The account exists by now, yet E_FAIL is expected and not QEL_E_ALREADY_EXISTS: the password
    // setting that cannot be found decides the result.
    EXPECT_EQ(plat::E_FAIL, system->AddUserWithPasswordSetting(admin, u"UI", u"NoSuchPassword"));

    system->Flush();
    Reopen();
    // This match shows that the new password did reach the disk in some form, which gives the
    // searches below their worth: the text is absent although the entry is stored.
    EXPECT_EQ(1, System()->CheckPasswordSetting(u"UI", u"EngineerPassword", u"new-engineer"));
    EXPECT_FALSE(ContainsUtf16(AllBytes(folder_), u"Zq7-secret"));
    EXPECT_FALSE(ContainsUtf16(AllBytes(folder_), u"new-engineer"));
}

TEST_F(SystemServiceTest, UsersRoundTripAndDuplicatesAreRefused) {
    auto system = System();
    // Starts at -1 so that the 0 must come from the call. With nullptr for the names, only the
    // count is asked for.
    int count = -1;
    ASSERT_EQ(plat::S_OK, system->EnumerateUsers(&count, nullptr));
    EXPECT_EQ(0, count);

    ASSERT_EQ(plat::S_OK, system->AddUser({u"admi", u"Пароль1", u"Админ. по умолчанию", 1}));
    ASSERT_EQ(plat::S_OK, system->AddUser({u"ivanov", u"qwerty", u"", 2}));
    EXPECT_EQ(QEL_E_ALREADY_EXISTS, system->AddUser({u"ivanov", u"other", u"dup", 0}));
    EXPECT_EQ(plat::E_INVALIDARG, system->AddUser({u"", u"x", u"", 2}));
    EXPECT_EQ(plat::E_INVALIDARG, system->AddUser({u"nopass", u"", u"", 2}));

    // The stale entry shows that the list is replaced, not added to. The two accounts have levels
    // 1 and 2 and both are returned, so the 2 passed below does not filter by level.
    std::vector<std::u16string> names{u"stale"};
    ASSERT_EQ(plat::S_OK, system->EnumerateUsers(&count, &names, 2, &count, &count));
    EXPECT_EQ(2, count);
    EXPECT_EQ((std::vector<std::u16string>{u"admi", u"ivanov"}), names);

    UserAccount found;
    ASSERT_TRUE(system->FindUser(u"ivanov", found));
    EXPECT_EQ(u"ivanov", found.name);
    EXPECT_EQ(2, found.level);
    EXPECT_TRUE(found.password.empty());              // never handed back
    EXPECT_FALSE(system->FindUser(u"Ivanov", found)); // names match exactly

    // Stored passwords match ignoring letter case (Latin and Cyrillic), and only their own account.
    EXPECT_TRUE(system->VerifyUserPassword(u"ivanov", u"QWERTY"));
    EXPECT_TRUE(system->VerifyUserPassword(u"admi", u"пароль1"));
    EXPECT_FALSE(system->VerifyUserPassword(u"ivanov", u"Пароль1"));
    EXPECT_FALSE(system->VerifyUserPassword(u"nobody", u"qwerty"));

    // An update with the empty password FindUser gave keeps the stored one.
    found.level = 1;
    // The account still holds ivanov although the lookup of "Ivanov" above failed. This update
    // relies on a failed FindUser leaving its output as it was.
    ASSERT_EQ(plat::S_OK, system->UpdateUser(found));
    EXPECT_TRUE(system->VerifyUserPassword(u"ivanov", u"qwerty"));
    ASSERT_EQ(plat::S_OK, system->UpdateUser({u"ivanov", u"newpass", u"", 1}));
    EXPECT_FALSE(system->VerifyUserPassword(u"ivanov", u"qwerty"));
    EXPECT_TRUE(system->VerifyUserPassword(u"ivanov", u"NewPass"));
    // An update never creates an account; an unknown name is reported.
    EXPECT_EQ(QEL_E_NOT_FOUND, system->UpdateUser({u"ghost", u"x", u"", 2}));

    Reopen();
    system = System();
    ASSERT_TRUE(system->FindUser(u"ivanov", found));
    EXPECT_EQ(1, found.level);
    EXPECT_TRUE(system->VerifyUserPassword(u"ivanov", u"newpass"));
    EXPECT_TRUE(system->DeleteUser(u"ivanov"));
    EXPECT_FALSE(system->DeleteUser(u"ivanov"));
    ASSERT_EQ(plat::S_OK, system->EnumerateUsers(&count, &names));
    EXPECT_EQ((std::vector<std::u16string>{u"admi"}), names);
    system->Flush();
    EXPECT_FALSE(ContainsUtf16(AllBytes(folder_), u"newpass"));
    EXPECT_FALSE(ContainsUtf16(AllBytes(folder_), u"Пароль1"));
}

TEST_F(SystemServiceTest, SerialNumberComparison) {
    auto system = System();
    // Filled beforehand to show that the text is emptied when no serial number is stored.
    std::u16string serial = u"x";
    EXPECT_EQ(plat::S_FALSE, system->GetAnalyzerSerialNumber(serial));
    EXPECT_TRUE(serial.empty());
    // The comparison gives 0 for the same number, 1 when none is stored and 2 for a different one,
    // so 1 does not mean a mismatch.
    EXPECT_EQ(1, system->CompareAnalyzerSerialNumber(u"K73-0042")); // none stored
    ASSERT_EQ(plat::S_OK, system->SetAnalyzerSerialNumber(u" K73-0042 "));
    struct Case {
        const char16_t* instrument;
        int expected;
    } cases[] = {{u"K73-0042", 0}, {u"k73-0042", 0}, {u"K73-0042 ", 0}, {u"K73-0043", 2}, {u"", 2}};
    // The number was stored with a space on either side, and still equals the instrument's with
    // other letter case or a trailing space. An empty instrument number counts as different, 2,
    // and not as "none stored".
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, system->CompareAnalyzerSerialNumber(c.instrument));
    Reopen();
    ASSERT_EQ(plat::S_OK, System()->GetSerialNumberText(serial, 0));
    // The surrounding spaces are gone from the stored text itself, not just ignored when
    // comparing.
    EXPECT_EQ(u"K73-0042", serial);
}

TEST_F(SystemServiceTest, QueriesRunAsGivenWithUserValuesBound) {
    auto system = System();
    QelPtr<QelRecordSet> rows;
    ASSERT_TRUE(system->QueryDatabase(
        1, u"CREATE TABLE IF NOT EXISTS Samples(ID INTEGER PRIMARY KEY, Label TEXT, Level REAL)",
        rows.Out()));
    // A statement that returns no rows still gives a record set, an empty one, so callers can use
    // it without a null check after success.
    EXPECT_EQ(0, rows->GetRowCount());
    // The label holds a quote and a second statement. Bound as ?1 it stays plain data; pasted into
    // the SQL it would end the string and drop the table. Level is passed as text too, and the
    // REAL column makes it a number, read back below as VT_R8.
    ASSERT_TRUE(system->QueryDatabaseWithParameters(1, u"INSERT INTO Samples(Label, Level) VALUES(?1, ?2)",
                                                    {u"O'Brien'); DROP TABLE Samples; --", u"1.25"},
                                                    rows.Out()));
    ASSERT_TRUE(
        system->QueryDatabase(1, u"INSERT INTO Samples(Label, Level) VALUES('plain', 3)", rows.Out()));
    ASSERT_TRUE(system->QueryDatabaseWithParameters(1,
                                                    u"SELECT ID, Label, Level FROM Samples WHERE Label = ?1",
                                                    {u"O'Brien'); DROP TABLE Samples; --"}, rows.Out()));
    ASSERT_EQ(1, rows->GetRowCount());
    plat::Variant cell;
    // Columns are found by name whatever the letter case: the table calls this one Label.
    ASSERT_EQ(plat::S_OK, rows->GetCell(0, u"label", &cell));
    EXPECT_EQ(u"O'Brien'); DROP TABLE Samples; --", plat::BstrView(cell.bstrVal));
    // The cell holds a BSTR, so it is cleared before it is used again. The VT_I4 read from ID owns
    // nothing and is reused further down without that.
    cell.Clear();
    ASSERT_EQ(plat::S_OK, rows->GetCell(0, u"Level", &cell));
    ASSERT_EQ(plat::VT_R8, cell.vt);
    EXPECT_DOUBLE_EQ(1.25, cell.dblVal);
    cell.Clear();
    ASSERT_EQ(plat::S_OK, rows->GetCell(0, u"ID", &cell));
    EXPECT_EQ(plat::VT_I4, cell.vt);
    EXPECT_EQ(plat::E_INVALIDARG, rows->GetCell(0, u"Missing", &cell));
    // The result has one row, so 0 is the only valid index and 1 is already past the end.
    EXPECT_EQ(plat::E_INVALIDARG, rows->GetCell(1, u"ID", &cell));

    ASSERT_TRUE(system->QueryDatabase(1, u"SELECT COUNT(*) AS N FROM Samples", rows.Out()));
    ASSERT_EQ(plat::S_OK, rows->GetCell(0, u"N", &cell));
    // Both inserted rows are still there, so the DROP TABLE inside the label was not run.
    EXPECT_EQ(2, cell.lVal);
    // SQL that does not compile, and an unknown database, fail without rows.
    EXPECT_FALSE(system->QueryDatabase(1, u"SELEKT * FROM Samples", rows.Out()));
    // The record set held the COUNT result until now; a failed query must not leave the earlier
    // rows for the caller to take as its own.
    EXPECT_FALSE(rows);
    EXPECT_FALSE(system->QueryDatabase(7, u"SELECT 1", rows.Out()));

    // Highest and lowest ids, with a condition as given and table names that must be plain names.
    EXPECT_EQ(2, system->GetMaxRecordId(1, u"Samples", nullptr));
    // The ids follow the order of insertion: O'Brien's row has 1 and 'plain' has 2. A null and an
    // empty condition both mean the whole table; with the condition below only row 2 is left, so
    // the lowest id becomes 2.
    EXPECT_EQ(1, system->GetMinRecordId(1, u"Samples", u""));
    EXPECT_EQ(2, system->GetMinRecordId(1, u"Samples", u"Label = 'plain'"));
    // EXPECT_GT(0, x) asks for a negative result. No matching row, a table name that is not a
    // plain name and an unknown table all give one, so callers must check the sign before using
    // the id.
    EXPECT_GT(0, system->GetMaxRecordId(1, u"Samples", u"Label = 'none'"));
    EXPECT_GT(0, system->GetMaxRecordId(1, u"Samples; DROP TABLE Samples", nullptr));
    EXPECT_GT(0, system->GetMaxRecordId(1, u"Missing", nullptr));
    // Asked once more to show that the table and its rows outlived the name with DROP TABLE in it.
    EXPECT_EQ(2, system->GetMaxRecordId(1, u"Samples", nullptr));
}

TEST_F(SystemServiceTest, CallsFromSeveralThreadsAllLand) {
    auto system = System();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own profile, and its own numbers for system values: thread 3
            // uses 3000 to 3049. No two threads write the same entry, so each value can be checked
            // exactly afterwards. The lambda copies t, as the loop goes on changing it.
            const std::u16string profile = plat::Format(u"User%d", t);
            for (int i = 0; i < 50; ++i) {
                const std::u16string key = plat::Format(u"Key%d", i);
                // Groups of writes from different threads interleave with single writes and reads.
                system->SetSetting(u"General", profile.c_str(), key.c_str(), key.c_str(), i % 5 == 4);
                system->SetSystemValue(1000 * t + i, i);
                std::u16string read;
                // For i = 0 to 3 the group is still open at this point, so a write must be
                // readable before its group ends. The writes with i = 4, 9 and so on up to 49 end
                // the groups.
                EXPECT_TRUE(system->GetSettingText(u"General", profile.c_str(), key.c_str(), read));
            }
            system->SetSetting(u"General", profile.c_str(), u"Done", u"1", true);
            EXPECT_EQ(plat::S_OK, system->AddUser({plat::Format(u"user%d", t), u"pw", u"", 2}));
        });
    // All threads must be done before Reopen() takes the service away from under them; destroying
    // a std::thread that was not joined would also end the program.
    for (auto& t : threads)
        t.join();
    Reopen();
    system = System();
    for (int t = 0; t < 4; ++t) {
        const std::u16string profile = plat::Format(u"User%d", t);
        for (int i = 0; i < 50; ++i) {
            std::u16string read;
            const std::u16string key = plat::Format(u"Key%d", i);
            ASSERT_TRUE(system->GetSettingText(u"General", profile.c_str(), key.c_str(), read));
            // The value of each setting is its own key, so a lost write or one that landed under
            // another key would show. In all 200 settings and 200 system values are checked.
            EXPECT_EQ(key, read);
            EXPECT_EQ(i, system->GetSystemValue(1000 * t + i));
        }
    }
    int count = 0;
    system->EnumerateUsers(&count, nullptr);
    EXPECT_EQ(4, count);
}

TEST_F(SystemServiceTest, WithoutHardwareTheSystemIsSimulated) {
    QelPtr<QelSimulationStatus> status;
    ASSERT_EQ(plat::S_OK, System()->GetSimulationStatus(status.Out()));
    // A flag of 1 means simulated.
    EXPECT_EQ(1, status->GetSimulationFlag());
}

TEST_F(SystemServiceTest, ASettingsFileThatIsNoDatabaseIsLeftAsItWas) {
    const auto file = profile::SettingsDatabase(*context_);
    // The file has to be in place before System() is first called, so that the service meets it
    // when it opens the database.
    std::filesystem::create_directories(file.parent_path());
    const std::string garbage(4096, '\x5A');
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the service starts.
    std::ofstream(file, std::ios::binary) << garbage;
    auto system = System();
    EXPECT_FALSE(system->IsDatabaseReady());
    EXPECT_EQ(plat::E_FAIL, system->SetSettingWString(u"General", u"User1", u"Key", u"v"));
    std::u16string text;
    EXPECT_FALSE(system->GetSettingText(u"General", u"User1", u"Key", text));
    // A service that replaced the unreadable file with a new database would make the calls above
    // succeed, but would destroy whatever the file held.
    EXPECT_EQ(garbage, FileBytes(file));
}

TEST_F(SystemServiceTest, SettingsStayUsableWithoutTheResultsDatabase) {
    const auto file = profile::ResultsDatabase(*context_);
    const std::string garbage(4096, '\x33');
    std::ofstream(file, std::ios::binary) << garbage;
    auto system = System();
    // False here does not mean that settings are unusable: the flag needs the results database as
    // well, while settings and users, as the calls below show, do without it.
    EXPECT_FALSE(system->IsDatabaseReady()); // stored results cannot be used
    QelPtr<QelRecordSet> rows;
    EXPECT_FALSE(system->QueryDatabase(1, u"SELECT 1", rows.Out()));
    EXPECT_EQ(plat::S_OK, system->SetSettingInt(u"user", u"UI", u"LastMode", 7));
    EXPECT_EQ(7, system->GetSettingInt(u"user", u"UI", u"LastMode", 0));
    EXPECT_EQ(plat::S_OK, system->AddUser({u"u", u"p", u"", 2}));
    EXPECT_EQ(garbage, FileBytes(file));
}

TEST(SystemServiceFailure, AnUnusableDataFolderFailsCleanly) {
    const auto folder = TestFolder();
    // Nothing can be created below a plain file, whatever rights the test runs with; a folder with
    // its permissions taken away would not stop a privileged user.
    const auto blocker = folder / "file-not-folder";
    std::ofstream(blocker) << "x";
    auto ctx = MakeContext(blocker); // the data folder is a plain file
    {
        auto system = ctx->Get<QelSystem>(kQelSystemId);
        EXPECT_FALSE(system->IsDatabaseReady());
        EXPECT_EQ(plat::E_FAIL, system->SetSetting(u"General", u"User1", u"Key", u"v", true));
        EXPECT_EQ(9, system->GetSettingInt(u"User1", u"General", u"Key", 9));
        int count = -1;
        EXPECT_TRUE(plat::Failed(system->EnumerateUsers(&count, nullptr)));
        // The count is set to 0 even though the call fails, so a caller that ignores the result
        // sees no users and not a leftover number.
        EXPECT_EQ(0, count);
        EXPECT_TRUE(plat::Failed(system->AddUser({u"a", u"b", u"", 2})));
    }
    ctx->ReleaseAll();
    ctx->self.reset();
}
