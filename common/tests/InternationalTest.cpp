// The language is stored from the string table and the font read back from the settings.
#include "common/International.h"
#include "common/ResourceStrings.h"
#include "common/ServiceAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <tuple>

namespace {

using Key = std::tuple<std::u16string, std::u16string, std::u16string>;

// A settings store in memory, shared by the access objects the code opens.
struct SettingsStore {
    // Texts and numbers are separate maps, so a number stored by SetInt is not found by GetString
    // under the same key.
    std::map<Key, std::u16string> texts;
    std::map<Key, int> ints;
    // Counts the access objects handed out, which tells the tests how many rounds of storing and
    // loading took place.
    int opens = 0;
};

class StoreAccess final : public common::SettingsAccess {
public:
    explicit StoreAccess(SettingsStore& store) : m_store(store) {}
    std::u16string GetString(const char16_t* p, const char16_t* s, const char16_t* k, const char16_t* d) override {
        // A miss returns the caller's default and, unlike operator[], adds no entry.
        auto it = m_store.texts.find({p, s, k});
        return it == m_store.texts.end() ? d : it->second;
    }
    int GetInt(const char16_t* p, const char16_t* s, const char16_t* k, int d) override {
        auto it = m_store.ints.find({p, s, k});
        return it == m_store.ints.end() ? d : it->second;
    }
    bool SetInt(const char16_t* p, const char16_t* s, const char16_t* k, int v) override {
        m_store.ints[{p, s, k}] = v;
        return true;
    }

private:
    SettingsStore& m_store;
};

// CInternational stores and loads in its constructor, so the settings source, the language name
// and a stored font have to be in place before the object is made.
class InternationalTest : public ::testing::Test {
protected:
    void SetUp() override {
        common::SetSettingsSource([this] {
            ++store.opens;
            return std::make_unique<StoreAccess>(store);
        });
    }
    void TearDown() override {
        // The source captures this fixture and must not outlive it. Clearing the lookup as well
        // lets TheBuiltInLanguageIsEnglish run on the built-in table.
        common::SetSettingsSource(nullptr);
        common::SetStringLookup(nullptr);
    }
    void LanguageName(std::optional<std::u16string> name) {
        // The name is captured by value because the lookup runs after LanguageName has returned.
        common::SetStringLookup([name](int id) -> std::optional<std::u16string> {
            // A missing name becomes an empty text, which is not the same as nullopt, the answer
            // for other ids.
            if (id == common::kLanguageNameStringId) return name ? name : std::optional<std::u16string>(u"");
            return std::nullopt;
        });
    }
    // A missing entry is created as 0, so a 0 does not tell whether a language was stored.
    int StoredLanguage() { return store.ints[{u"user", u"international", u"language"}]; }
    SettingsStore store;
};

// Upper and lower case make no difference to the name. The store is kept from row to row, so each
// object has to write its own language over the last one.
TEST_F(InternationalTest, LanguageNamesSelectIndexAndCharacterSet) {
    const struct {
        const char16_t* name;
        int language;
        int charSet;
    } cases[] = {{u"English", 1, 0}, {u"JAPANESE", 2, 128}, {u"italian", 3, 0}};
    for (const auto& c : cases) {
        LanguageName(std::u16string(c.name));
        CInternational international;
        EXPECT_EQ(StoredLanguage(), c.language);
        EXPECT_EQ(international.GetLanguage(), c.language);
        EXPECT_EQ(international.GetCharSet(), c.charSet);
        EXPECT_EQ(international.GetFontName(), u"Tahoma");
        EXPECT_TRUE(international.HasFontName());
    }
}

TEST_F(InternationalTest, TheStoredFontNameIsUsed) {
    LanguageName(std::u16string(u"English"));
    store.texts[{u"user", u"international", u"fontname"}] = u"Franklin Gothic";
    CInternational international;
    EXPECT_EQ(international.GetFontName(), u"Franklin Gothic");
    EXPECT_EQ(store.opens, 2);  // one store, one load: no second round
}

TEST_F(InternationalTest, WithoutALanguageNameLoadingFailsTwiceAndKeepsCharacterSetZero) {
    LanguageName(std::nullopt);  // the table holds an empty text under the id
    store.texts[{u"user", u"international", u"fontname"}] = u"Arial";
    CInternational international;
    EXPECT_EQ(StoredLanguage(), 0);
    EXPECT_EQ(international.GetLanguage(), 0);
    EXPECT_EQ(international.GetCharSet(), 0);
    EXPECT_EQ(international.GetFontName(), u"Arial");
    EXPECT_EQ(store.opens, 4);  // store and load, twice
}

TEST_F(InternationalTest, TheBuiltInLanguageIsEnglish) {
    CInternational international;
    EXPECT_EQ(StoredLanguage(), 1);
    EXPECT_EQ(international.GetLanguage(), 1);
}

TEST(InternationalWithoutSystem, StaysAtItsDefaults) {
    // The source yields a null pointer, so nothing can be stored or loaded. Even the default font
    // name, which an empty store still leads to, is missing then.
    common::SetSettingsSource([] { return std::unique_ptr<common::SettingsAccess>(); });
    CInternational international;
    EXPECT_EQ(international.GetLanguage(), 0);
    EXPECT_EQ(international.GetCharSet(), 0);
    EXPECT_FALSE(international.HasFontName());
    common::SetSettingsSource(nullptr);
}

} // namespace
