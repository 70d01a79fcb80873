// The binding set of declared pages on an in-memory store: what a fill shows and that it stores
// nothing, that one refused field keeps the whole save out of the store, radio groups with and
// without a fallback, at-once writes and their revert, and the enable/show rules.
#include "pages/BindingSet.h"
#include "pages/K73Button.h"
#include "pages/PageContext.h"
#include "pages/PageText.h"
#include "pages/SettingStore.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include "platform/gui/TestInput.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

using plat::Variant;

// Runs BindingSets over a page of real Qt controls and an in-memory store, following values from
// Fill through edits to Save or Revert. MemoryStore keys values by SettingRef::Describe and
// records accepted writes, which tells a field left alone from one rewritten with the same value.
// BindingSetTest builds the page and its bindings; a test stores values, fills, edits and saves,
// in that order. CellTable adds a table through a custom binding, written on Save in one fixture
// and at once in another.
std::u16string Text(const Variant& v) {
    std::u16string text;
    VariantToWString(v, text);
    return text;
}

// Values by the place they live; every write and mode save is recorded.
class MemoryStore : public SettingStore {
public:
    // False means that nothing is stored there, and out stays untouched; the set then shows the
    // field's default.
    bool Read(const SettingRef& ref, Variant& out) override {
        auto it = values.find(ref.Describe());
        if (it == values.end()) return false;
        out = it->second;
        return true;
    }
    plat::HRESULT Write(const SettingRef& ref, const Variant& value) override {
        // Fails before anything is recorded, so writes lists just what reached values.
        if (refused.count(ref.Describe())) return plat::E_FAIL;
        writes.push_back(ref.Describe());
        values[ref.Describe()] = value;
        return plat::S_OK;
    }
    plat::HRESULT SaveMode() override {
        // Counted rather than flagged, so a test can demand exactly one mode save for a whole
        // Save.
        ++modeSaves;
        return plat::S_OK;
    }
    // Turns the stored value into text whatever its VARIANT type, so expectations can be plain
    // strings. The marker for a missing value differs from a stored empty text.
    std::u16string Stored(const SettingRef& ref) const {
        auto it = values.find(ref.Describe());
        return it == values.end() ? u"(none)" : Text(it->second);
    }

    std::map<std::u16string, Variant> values;
    // Describe() keys whose Write is to fail.
    std::set<std::u16string> refused;
    // One entry for each accepted write, in order and with repeats.
    std::vector<std::u16string> writes;
    int modeSaves = 0;
};

// Control ids of the test page.
enum : int {
    kFlag = 10,
    kTouchFlag = 11,
    kSeconds = 20,
    kFactor = 21,
    kPpm = 22,
    // A group id without a control of its own: Value and the rules use it, while the radios are
    // the ids that follow. The same goes for kSide.
    kBeams = 30,
    kBeam0 = 31,
    kBeam1 = 32,
    kBeam2 = 33,
    kSide = 40,
    kSideA = 41,
    kSideB = 42,
    kUnit = 50,
    kIndex = 51,
    kLabel = 60,
    kReadOnly = 70,
    kField = 80,
    kOther = 90,
    kTable = 95,
};

// The refs go through different SettingRef factories. Their Describe() texts must differ from each
// other, because MemoryStore uses them as keys.
const SettingRef kFlagRef = SettingRef::Setting(u"General", u"User1", u"Flag");
const SettingRef kTouchFlagRef = SettingRef::Group(u"MiscSettings", u"Hide");
const SettingRef kSecondsRef = SettingRef::Mode(u"MinSeconds");
const SettingRef kFactorRef = SettingRef::Indexed(7);
const SettingRef kPpmRef = SettingRef::SystemFloat(16);
const SettingRef kBeamsRef = SettingRef::Group(u"SmartBeam", u"setting");
const SettingRef kSideRef = SettingRef::System(5006);
const SettingRef kUnitRef = SettingRef::PerMode(u"user", u"export", u"Unit");
const SettingRef kIndexRef = SettingRef::Setting(u"UI", u"user", u"Index");
const SettingRef kLabelRef = SettingRef::Mode(u"Label");
const SettingRef kReadOnlyRef = SettingRef::ModeNumbered(15);

class BindingSetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(strings_.LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        context_.strings = &strings_;
        // Reads level_ at each call, so a test changes the login level by setting the member.
        context_.loginLevel = [this] { return level_; };
        Build();
    }
    // A fresh page, store and prompter.
    void Build() {
        // Direct children only: each deletes its own children, and a list of the whole subtree
        // would delete those twice.
        qDeleteAll(page_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        context_.prompter = prompter_.get();
        // Emptied in place, because the sets are given this very object.
        store_ = MemoryStore{};
        field_ = 42;
        Add<QCheckBox>(kFlag);
        Add<CK73Button>(kTouchFlag)->SetCheckStyle(true);
        for (int id : {kSeconds, kFactor, kPpm, kLabel, kReadOnly, kField, kOther}) Add<QLineEdit>(id);
        for (int id : {kBeam0, kBeam1, kBeam2}) Add<QRadioButton>(id);
        for (int id : {kSideA, kSideB}) Add<CK73Button>(id)->SetCheckStyle(true);
        Add<QComboBox>(kUnit)->addItems({QStringLiteral("%"), QStringLiteral("ppm"), QStringLiteral("ft²")});
        Add<QComboBox>(kIndex)->addItems({QStringLiteral("a"), QStringLiteral("b")});
        set_ = std::make_unique<BindingSet>(page_, store_, context_);
        set_->Bind(Binding::Bool(kFlag, kFlagRef));
        // Inverted turns the flag round: a stored 0 shows as checked.
        set_->Bind(Binding::Bool(kTouchFlag, kTouchFlagRef).Inverted());
        set_->Bind(Binding::Int(kSeconds, kSecondsRef).Range(1, 600).Default(30));
        // The format also shapes the limits in the refusal message, where 0.4 and 2.0 appear as
        // 0.40 and 2.00.
        set_->Bind(Binding::Double(kFactor, kFactorRef).Range(0.4, 2.0).Format(u"%.2f").Default(1.0));
        // The field shows the stored number times 10000: 0.0125 appears as 125, and a typed 50 is
        // stored as 0.005.
        set_->Bind(Binding::Double(kPpm, kPpmRef).Scale(10000).Format(u"%.0f"));
        // Each pair is a stored value and its radio's id. There is no fallback, so a stored 9
        // leaves the three radios off.
        set_->Bind(Binding::Choice(kBeams, kBeamsRef, {{0, kBeam0}, {1, kBeam1}, {2, kBeam2}}));
        // With the fallback an unknown value checks kSideA, and a save then stores its 5.
        set_->Bind(Binding::Choice(kSide, kSideRef, {{5, kSideA}, {7, kSideB}}).Fallback(kSideA));
        // Pairs of stored value and item index: a stored 200 selects item 1.
        set_->Bind(Binding::Combo(kUnit, kUnitRef, {{100, 0}, {200, 1}, {300, 2}}));
        // Without pairs the stored number is itself the item index.
        set_->Bind(Binding::Combo(kIndex, kIndexRef));
        set_->Bind(Binding::Text(kLabel, kLabelRef).Required());
        set_->Bind(Binding::Int(kReadOnly, kReadOnlyRef));
        // Lives in the fixture, not in the store, so tests must check field_ apart from
        // store_.writes.
        set_->Bind(Binding::Int(kField, SettingRef::Member(field_)).Range(0, 99));
    }
    // The page owns the new control; the id is what Control and the bindings find it by.
    template <typename T> T* Add(int id) {
        auto* control = new T(&page_);
        plat::gui::SetControlId(control, id);
        return control;
    }
    template <typename T = QWidget> T* Control(int id) { return plat::gui::FindControl<T>(&page_, id); }
    QString Shown(int id) { return Control<QLineEdit>(id)->text(); }
    bool Checked(int id) {
        // Tried first because a CK73Button is a QAbstractButton as well, and the line below would
        // otherwise answer for it.
        if (auto* k73 = Control<CK73Button>(id)) return k73->IsChecked();
        return Control<QAbstractButton>(id)->isChecked();
    }
    // Sets the text without the signals of a user's edit, so a test of an at-once field emits
    // editingFinished itself.
    void Type(int id, const char* text) { Control<QLineEdit>(id)->setText(QString::fromUtf8(text)); }

    // A complete, valid store.
    void StoreEverything() {
        // Some values are stored as text and some as numbers, so that a fill has to convert both.
        store_.values[kFlagRef.Describe()] = Variant::FromString(u"1");
        store_.values[kTouchFlagRef.Describe()] = IntVariant(0);
        store_.values[kSecondsRef.Describe()] = Variant::FromString(u"120");
        store_.values[kFactorRef.Describe()] = Variant::FromString(u"1.5");
        store_.values[kPpmRef.Describe()] = Variant::FromDouble(0.0125);
        store_.values[kBeamsRef.Describe()] = Variant::FromString(u"2");
        store_.values[kSideRef.Describe()] = IntVariant(7);
        store_.values[kUnitRef.Describe()] = Variant::FromString(u"200");
        store_.values[kIndexRef.Describe()] = IntVariant(1);
        store_.values[kLabelRef.Describe()] = Variant::FromString(u"Проба");
        store_.values[kReadOnlyRef.Describe()] = IntVariant(3);
    }

    static inline plat::gui::StringTable strings_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_;
    PageContext context_;
    int level_ = 2;
    QWidget page_;
    MemoryStore store_;
    int field_ = 42;
    // Declared last and so destroyed first, before the page, store and context it was built from.
    std::unique_ptr<BindingSet> set_;
};

TEST_F(BindingSetTest, AFillShowsEveryKindOfValueAndStoresNothing) {
    StoreEverything();
    set_->Fill();
    EXPECT_TRUE(Checked(kFlag));
    EXPECT_TRUE(Checked(kTouchFlag)) << "an inverted flag is set by a zero";
    EXPECT_EQ(Shown(kSeconds), QStringLiteral("120"));
    EXPECT_EQ(Shown(kFactor), QStringLiteral("1.50"));
    // 0.0125 times 10000, with no decimals.
    EXPECT_EQ(Shown(kPpm), QStringLiteral("125"));
    EXPECT_TRUE(Checked(kBeam2));
    EXPECT_FALSE(Checked(kBeam0));
    EXPECT_TRUE(Checked(kSideB));
    EXPECT_FALSE(Checked(kSideA));
    EXPECT_EQ(Control<QComboBox>(kUnit)->currentIndex(), 1);
    EXPECT_EQ(Control<QComboBox>(kIndex)->currentIndex(), 1);
    EXPECT_EQ(Shown(kLabel), QStringLiteral("Проба"));
    EXPECT_EQ(Shown(kReadOnly), QStringLiteral("3"));
    EXPECT_EQ(Shown(kField), QStringLiteral("42"));
    // Stored as the text 2 and handed out as an int: Value converts to the type asked for.
    EXPECT_EQ(set_->Value<int>(kBeams), 2);
    EXPECT_EQ(set_->Value<double>(kFactor), 1.5);
    EXPECT_TRUE(store_.writes.empty());
    EXPECT_EQ(store_.modeSaves, 0);
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(BindingSetTest, MissingValuesShowTheDefaultsAndAFillStillStoresNothing) {
    // Something is stored but it is no number, so the field must show its default of 1.0 just as
    // if nothing were there.
    store_.values[kFactorRef.Describe()] = Variant::FromString(u"x1");
    set_->Fill();
    EXPECT_FALSE(Checked(kFlag));
    EXPECT_EQ(Shown(kSeconds), QStringLiteral("30"));
    EXPECT_EQ(Shown(kFactor), QStringLiteral("1.00"));
    EXPECT_TRUE(Checked(kSideA)) << "the fallback radio";
    // Qt selects the first item of a newly filled combo, so -1 shows that the fill cleared the
    // selection.
    EXPECT_EQ(Control<QComboBox>(kUnit)->currentIndex(), -1);
    EXPECT_TRUE(store_.writes.empty());
}

TEST_F(BindingSetTest, SaveWritesEveryFieldAsShownAndSavesTheModeOnce) {
    StoreEverything();
    set_->Fill();
    // The stored 1 had checked it, so this click turns it off and 0 is to be stored.
    Control<QCheckBox>(kFlag)->click();
    // 600 is the upper limit and still allowed, and the blanks around it are dropped. The 0.4
    // below is likewise the lowest allowed factor.
    Type(kSeconds, " 600 ");
    Type(kFactor, "0.4");
    Type(kPpm, "50");
    Control<QRadioButton>(kBeam0)->click();
    Control<CK73Button>(kSideA)->click();
    Control<QComboBox>(kUnit)->setCurrentIndex(2);
    Type(kLabel, "Лом");
    Type(kField, "7");
    ASSERT_TRUE(set_->Save());
    EXPECT_TRUE(prompter_->Boxes().empty());
    EXPECT_EQ(store_.Stored(kFlagRef), u"0");
    EXPECT_EQ(store_.Stored(kSecondsRef), u"600");
    EXPECT_EQ(store_.Stored(kFactorRef), u"0.4");
    // The typed 50 divided by the scale of 10000.
    EXPECT_EQ(store_.Stored(kPpmRef), u"0.005");
    EXPECT_EQ(store_.Stored(kBeamsRef), u"0");
    // 5 is the value paired with kSideA; its control id, 41, is not what gets stored.
    EXPECT_EQ(store_.Stored(kSideRef), u"5");
    EXPECT_FALSE(Checked(kSideB)) << "touch radios exclude each other";
    EXPECT_EQ(store_.Stored(kUnitRef), u"300");
    EXPECT_EQ(store_.Stored(kLabelRef), u"Лом");
    EXPECT_EQ(field_, 7);
    // One mode save for the whole Save, although both the seconds and the label live in the mode.
    EXPECT_EQ(store_.modeSaves, 1);
    EXPECT_EQ(std::count(store_.writes.begin(), store_.writes.end(), kReadOnlyRef.Describe()), 0)
        << "a mode value by number is only read";
}

TEST_F(BindingSetTest, TheFirstRefusedFieldIsNamedWithItsRangeAndNothingIsStored) {
    struct Case {
        int id;
        const char* text;
        const char16_t* message;
    };
    // Covers both sides just outside the range (0 and 601), a number with a tail, empty text, a
    // decimal comma, and blanks in a required text. kPpm has no range, so its message gives no
    // limits.
    const Case cases[] = {
        {kSeconds, "0", u"Введите целое число от 1 до 600"},
        {kSeconds, "601", u"Введите целое число от 1 до 600"},
        {kSeconds, "12x", u"Введите целое число от 1 до 600"},
        {kSeconds, "", u"Введите целое число от 1 до 600"},
        {kFactor, "2.01", u"Введите число от 0.40 до 2.00"},
        {kFactor, "1,5", u"Введите число от 0.40 до 2.00"},
        {kPpm, "abc", u"Введите число"},
        {kLabel, "  ", u"Заполните поле"},
        {kField, "100", u"Введите целое число от 0 до 99"},
    };
    for (const Case& c : cases) {
        // Each row starts afresh, so that no text, box or stored value carries over from the row
        // before.
        Build();
        StoreEverything();
        set_->Fill();
        page_.show();
        Type(c.id, c.text);
        // A later bad field is not the one named.
        if (c.id != kField) Type(kField, "1000");
        EXPECT_FALSE(set_->Save()) << c.text;
        // One box although two fields are bad in most rows: the set stops at the first refusal.
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.text;
        EXPECT_EQ(prompter_->Boxes()[0].text, c.message) << c.text;
        EXPECT_TRUE(store_.writes.empty()) << c.text;
        EXPECT_EQ(store_.modeSaves, 0) << c.text;
        // The member is outside the store and needs its own check that the refused save left it
        // alone.
        EXPECT_EQ(field_, 42) << c.text;
        // The refused field gets the focus, ready to be corrected.
        EXPECT_EQ(page_.focusWidget(), Control(c.id)) << c.text;
        page_.hide();
    }
}

TEST_F(BindingSetTest, AValueThatNoRadioOrItemStandsForSelectsNoneAndIsKeptBySave) {
    // 9 matches no pair of the three bindings filled here, with or without a fallback.
    store_.values[kBeamsRef.Describe()] = IntVariant(9);
    store_.values[kSideRef.Describe()] = IntVariant(9);
    store_.values[kUnitRef.Describe()] = IntVariant(9);
    // The label is required, so without a text the save would be refused before the choices are
    // written.
    store_.values[kLabelRef.Describe()] = Variant::FromString(u"x");
    set_->Fill();
    for (int id : {kBeam0, kBeam1, kBeam2}) EXPECT_FALSE(Checked(id)) << id;
    EXPECT_TRUE(Checked(kSideA)) << "with a fallback the fallback is chosen";
    EXPECT_EQ(Control<QComboBox>(kUnit)->currentIndex(), -1);
    // An empty VARIANT is how Current says that nothing is chosen.
    EXPECT_EQ(set_->Current(kBeams).vt, plat::VT_EMPTY);
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(store_.Stored(kBeamsRef), u"9");
    EXPECT_EQ(store_.Stored(kUnitRef), u"9");
    // The fallback counts as a choice: the stored 9 becomes 5, while the two fields without one
    // keep their 9.
    EXPECT_EQ(store_.Stored(kSideRef), u"5");
}

TEST_F(BindingSetTest, AnAtOnceFieldIsStoredOnItsChangeAndRevertPutsBackWhatTheFillFound) {
    // A set of its own on the same page and store, so that two of these fields can be bound as
    // written at once.
    BindingSet set(page_, store_, context_);
    set.Bind(Binding::Bool(kFlag, kFlagRef));
    set.Bind(Binding::Bool(kTouchFlag, kTouchFlagRef).WriteAtOnce());
    set.Bind(Binding::Int(kSeconds, kSecondsRef).Range(1, 600).WriteAtOnce());
    StoreEverything();
    set.Fill();
    plat::gui::Tap(Control(kTouchFlag));
    // A checked flag reads as -1 in text form, the value of VARIANT_TRUE. This binding is not
    // inverted, unlike the fixture's.
    EXPECT_EQ(store_.Stored(kTouchFlagRef), u"-1");
    EXPECT_EQ(store_.modeSaves, 1);
    Control<QCheckBox>(kFlag)->click();
    EXPECT_EQ(store_.Stored(kFlagRef), u"1") << "an on-save field waits for Save";

    // A refused at-once value is named, not stored, and the control shows the stored value again.
    Type(kSeconds, "0");
    emit Control<QLineEdit>(kSeconds)->editingFinished();
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(store_.Stored(kSecondsRef), u"120");
    EXPECT_EQ(Shown(kSeconds), QStringLiteral("120"));

    // Cleared so that the list below holds the writes of Revert alone.
    store_.writes.clear();
    set.Revert();
    EXPECT_FALSE(Checked(kTouchFlag));
    EXPECT_TRUE(Checked(kFlag));
    EXPECT_EQ(store_.Stored(kTouchFlagRef), u"0");
    // Just the touch flag had reached the store. The check box waited for Save and the seconds
    // were refused, so neither needs a write to undo it.
    EXPECT_EQ(store_.writes, std::vector<std::u16string>{kTouchFlagRef.Describe()});
    // One mode save for the at-once write and one for the revert.
    EXPECT_EQ(store_.modeSaves, 2);
    EXPECT_EQ(store_.Stored(kFlagRef), u"1");
}

TEST_F(BindingSetTest, AFieldLeftAsTheFillShowedItKeepsItsStoredValueAndAnEditedOneIsWritten) {
    float member = 1.23456f;
    BindingSet set(page_, store_, context_);
    // Truncated cuts the stored 12.7 to 12 for display; without it, as in the kField binding, 3.5
    // is rounded to 4.
    set.Bind(Binding::Int(kSeconds, kSecondsRef).Range(0, 9999).Truncated());
    set.Bind(Binding::Double(kFactor, SettingRef::Member(member)).Format(u"%6.3f"));
    // The control is kField but the value is the factor's, so the checks below look at kFactorRef.
    set.Bind(Binding::Int(kField, kFactorRef).Range(0, 9999).WriteAtOnce());
    store_.values[kSecondsRef.Describe()] = Variant::FromString(u"12.7");
    store_.values[kFactorRef.Describe()] = Variant::FromString(u"3.5");
    set.Fill();
    EXPECT_EQ(Shown(kSeconds), QStringLiteral("12")) << "a whole-number field cuts toward zero";
    // The width of 6 pads 1.235 with one blank in front, and that padded text must still count as
    // unedited.
    EXPECT_EQ(Shown(kFactor), QStringLiteral(" 1.235"));
    EXPECT_EQ(Shown(kField), QStringLiteral("4"));
    // Ends an edit that changed nothing. Writing here would replace the stored 3.5 with the shown
    // 4.
    emit Control<QLineEdit>(kField)->editingFinished();
    ASSERT_TRUE(set.Save());
    EXPECT_TRUE(store_.writes.empty()) << "nothing the user left alone is written back from its display";
    EXPECT_EQ(store_.Stored(kSecondsRef), u"12.7");
    EXPECT_EQ(store_.Stored(kFactorRef), u"3.5");
    EXPECT_EQ(member, 1.23456f);

    Type(kFactor, "2.5");
    Type(kField, "6");
    emit Control<QLineEdit>(kField)->editingFinished();
    EXPECT_EQ(store_.Stored(kFactorRef), u"6") << "an at-once field is written when its edit is finished";
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(member, 2.5f);
    EXPECT_EQ(store_.Stored(kSecondsRef), u"12.7");
    // A single write in all: the save does not repeat the at-once 6, the seconds were left alone,
    // and the member is not in the store.
    EXPECT_EQ(store_.writes, std::vector<std::u16string>{kFactorRef.Describe()});
}

TEST_F(BindingSetTest, AFailedWriteIsReportedAndTheOtherFieldsAreStored) {
    StoreEverything();
    set_->Fill();
    // 90 is within the range, so the checks pass and the failure comes from the store while
    // writing.
    store_.refused = {kSecondsRef.Describe()};
    Type(kSeconds, "90");
    Type(kFactor, "0.5");
    EXPECT_FALSE(set_->Save());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Не удалось сохранить настройки");
    EXPECT_EQ(store_.Stored(kFactorRef), u"0.5");
    // The mode is saved in spite of the failure, for the values that did get through.
    EXPECT_EQ(store_.modeSaves, 1);
}

TEST_F(BindingSetTest, RulesFollowTheBoundValuesAndTheLoginLevel) {
    set_->EnableWhen(kSeconds, [this] { return set_->Value<int>(kBeams) != 0; });
    set_->ShowWhen(kLabel, [this] { return set_->Value<bool>(kFlag); });
    // The limit is the highest level that passes: level 2 fails a limit of 1, level 1 meets it.
    set_->EnableForLevel(kOther, 1);
    // A rule on the group id acts on both of its radios.
    set_->ShowForLevel(kSide, 0);
    // A second rule for the same control; both must hold. Row two alone has a level within the
    // limit and the flag off.
    set_->EnableWhen(kOther, [this] { return !set_->Value<bool>(kFlag); });
    // isVisible is false for a child of a hidden page, so the page has to be shown before the rows
    // are checked.
    page_.show();
    struct Case {
        int beams;
        bool flag;
        int level;
        bool secondsOn, labelShown, otherOn, sideShown;
    };
    const Case cases[] = {
        {0, false, 2, false, false, false, false},
        {1, false, 1, true, false, true, false},
        {2, true, 0, true, true, false, true},
    };
    for (const Case& c : cases) {
        level_ = c.level;
        store_.values[kBeamsRef.Describe()] = IntVariant(c.beams);
        store_.values[kFlagRef.Describe()] = Variant::FromBool(c.flag);
        set_->Fill();
        EXPECT_EQ(Control(kSeconds)->isEnabled(), c.secondsOn) << c.beams;
        EXPECT_EQ(Control(kLabel)->isVisible(), c.labelShown) << c.beams;
        EXPECT_EQ(Control(kOther)->isEnabled(), c.otherOn) << c.beams;
        EXPECT_EQ(Control(kSideA)->isVisible(), c.sideShown) << c.beams;
        EXPECT_EQ(Control(kSideB)->isVisible(), c.sideShown) << c.beams;
    }
    // A change of a bound control runs the rules at once.
    level_ = 2;
    // The last row left beams at 2 and the flag on. The clicks change just the controls, so the
    // rules must be reading those and not the store.
    Control<QRadioButton>(kBeam0)->click();
    EXPECT_FALSE(Control(kSeconds)->isEnabled());
    Control<QCheckBox>(kFlag)->click();
    EXPECT_FALSE(Control(kLabel)->isVisible());
}

// A table of reals as a page binds it: a custom binding over the page's own values, shown with
// three decimals, its cells read whole; the values live in the mode.
struct CellTable {
    // Cell i sits in row i / 2, column i % 2. 1.23456 has more digits than are shown, which
    // exposes a write of the shown text.
    std::vector<double> values = {1.23456, 2.5, 0.125, 40.0};
    std::vector<bool> written;  // the changed cells of the last write
    int writes = 0;
    // Makes write report a failure, though values has been changed by then.
    bool refuse = false;

    // The lambdas keep this and a reference to context, so both must outlive the use of the
    // binding.
    Binding Bound(const PageContext& context) {
        CustomBinding custom;
        custom.fill = [this](QWidget& page) {
            auto* table = plat::gui::FindControl<QTableWidget>(&page, kTable);
            table->setRowCount(2);
            table->setColumnCount(2);
            for (int i = 0; i < 4; ++i)
                table->setItem(i / 2, i % 2, new QTableWidgetItem(QString::asprintf("%.3f", values[std::size_t(i)])));
        };
        // Assigned before check and write, which take a copy of it as they are made, so the three
        // read the cells in the same way.
        custom.texts = [](const QWidget& page) {
            std::vector<QString> texts;
            auto* table = plat::gui::FindControl<QTableWidget>(&page, kTable);
            // Dividing by 2 is right because fill gives the table two columns.
            for (int i = 0; i < table->rowCount() * table->columnCount(); ++i) texts.push_back(table->item(i / 2, i % 2)->text());
            return texts;
        };
        // Returns an empty text when the changed cells are good, else the message for the first
        // bad one. Cell 3 gives row 3 / 2 + 1 = 2. Cells left alone are not read as numbers.
        custom.check = [&context, texts = custom.texts](const QWidget& page, const std::vector<bool>& changed) {
            const std::vector<QString> cells = texts(page);
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (changed[i] && !ReadNumber(cells[i]))
                    return plat::Format(context.String(9442).c_str(), int(i / 2) + 1, u"K");
            return std::u16string();
        };
        // Relies on check having run first: the result of ReadNumber is used without a test, so a
        // changed cell must already be known to hold a number.
        custom.write = [this, texts = custom.texts](const QWidget& page, const std::vector<bool>& changed) {
            ++writes;
            written = changed;
            const std::vector<QString> cells = texts(page);
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (changed[i]) values[i] = *ReadNumber(cells[i]);
            return !refuse;
        };
        // The write bypasses the store, so this is what makes the set save the mode after it.
        custom.inMode = true;
        return Binding::Custom(kTable, std::move(custom));
    }
};

class CustomBindingTest : public BindingSetTest {
protected:
    void SetUp() override {
        BindingSetTest::SetUp();
        Add<QTableWidget>(kTable);
        set_->Bind(table_.Bound(context_));
        StoreEverything();
        set_->Fill();
    }
    // Changes the cell without a report to the set; a save finds the edit from the texts.
    void TypeCell(int index, const char* text) {
        Control<QTableWidget>(kTable)->item(index / 2, index % 2)->setText(QString::fromUtf8(text));
    }
    QString Cell(int index) { return Control<QTableWidget>(kTable)->item(index / 2, index % 2)->text(); }
    CellTable table_;
};

TEST_F(CustomBindingTest, ATableLeftAsShownIsNotWrittenAndOnlyItsEditedCellsAre) {
    EXPECT_EQ(Cell(0), QStringLiteral("1.235"));
    EXPECT_EQ(table_.writes, 0) << "a fill stores nothing";
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(table_.writes, 0) << "nothing edited, nothing written";
    // Counted from after the first save, so it does not matter whether that one saved the mode.
    const int modeSaves = store_.modeSaves;

    TypeCell(2, " 0.5 ");
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(table_.writes, 1);
    // The flags cover all four cells, and just cell 2 is marked as changed.
    EXPECT_EQ(table_.written, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(table_.values, (std::vector<double>{1.23456, 2.5, 0.5, 40.0})) << "the cells left alone keep every digit";
    EXPECT_EQ(store_.modeSaves, modeSaves + 1) << "values of the mode: the mode is saved once";
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(table_.writes, 1) << "what the save wrote is what is shown now";
}

// A page that shows another list of records in the control (another template) makes it the
// stored one: edits count from there, and a save writes only what was edited after it.
TEST_F(CustomBindingTest, ARecordListThePageFillsAnewCountsAsStored) {
    EXPECT_FALSE(set_->Edited(kTable));
    TypeCell(1, "3");
    EXPECT_TRUE(set_->Edited(kTable));
    // Takes the texts as they are for the stored state, without a write, so the typed 3 no longer
    // counts as an edit.
    set_->Shown(kTable);
    EXPECT_FALSE(set_->Edited(kTable));
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(table_.writes, 0) << "what is shown counts as stored";
    TypeCell(3, "8");
    EXPECT_TRUE(set_->Edited(kTable));
    ASSERT_TRUE(set_->Save());
    // Cell 1 still differs from values but is not marked, because Shown moved the starting point
    // past that edit.
    EXPECT_EQ(table_.written, (std::vector<bool>{false, false, false, true}));
    EXPECT_FALSE(set_->Edited(kTable));
}

TEST_F(CustomBindingTest, ARefusedCellKeepsTheWholeSaveOutOfTheStore) {
    // A valid edit next to the bad cell, to show that checking covers both before either is
    // written.
    Type(kSeconds, "200");
    TypeCell(3, "12abc");
    EXPECT_FALSE(set_->Save());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"ОШИБКА ВВОДА: строка 2, K - не число");
    EXPECT_EQ(table_.writes, 0);
    EXPECT_TRUE(store_.writes.empty()) << "not even the good field beside the table";
    EXPECT_EQ(table_.values[3], 40.0);
}

TEST_F(CustomBindingTest, AFailedWriteIsReportedAndRevertShowsTheStoredCells) {
    TypeCell(0, "7");
    table_.refuse = true;
    EXPECT_FALSE(set_->Save());
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes()[0].text, u"Не удалось сохранить настройки");
    // The failed write had already put 7 into values. The old number is put back, so that Revert
    // has it to show.
    table_.values[0] = 1.23456;
    TypeCell(1, "9");
    set_->Revert();
    // Revert fills the table from values again, which also drops the 9 that was typed but not
    // saved.
    EXPECT_EQ(Cell(0), QStringLiteral("1.235"));
    EXPECT_EQ(Cell(1), QStringLiteral("2.500"));
}

} // namespace

// The same table written at once: each change the page reports is checked and written at once.
class CustomAtOnceTest : public BindingSetTest {
protected:
    void SetUp() override {
        BindingSetTest::SetUp();
        Add<QTableWidget>(kTable);
        set_->Bind(table_.Bound(context_).WriteAtOnce());
        StoreEverything();
        set_->Fill();
    }
    void TypeCell(int index, const char* text) {
        Control<QTableWidget>(kTable)->item(index / 2, index % 2)->setText(QString::fromUtf8(text));
        // Stands for the page, which reports a change in its custom control to the set.
        set_->ControlChanged(kTable);
    }
    QString Cell(int index) { return Control<QTableWidget>(kTable)->item(index / 2, index % 2)->text(); }
    CellTable table_;
};

TEST_F(CustomAtOnceTest, EachReportedChangeWritesItsChangedCellsAndSavesTheModeOnce) {
    const int modeSaves = store_.modeSaves;
    // Nothing was edited since the fill, so the report finds no changed cell.
    set_->ControlChanged(kTable);
    EXPECT_EQ(table_.writes, 0) << "a report without a change writes nothing";
    TypeCell(1, "4.5");
    EXPECT_EQ(table_.writes, 1);
    EXPECT_EQ(table_.written, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(table_.values, (std::vector<double>{1.23456, 4.5, 0.125, 40.0}));
    // The at-once write of a mode value brings its own mode save.
    EXPECT_EQ(store_.modeSaves, modeSaves + 1);
    TypeCell(3, "8");
    EXPECT_EQ(table_.written, (std::vector<bool>{false, false, false, true})) << "counted from the last write";
    ASSERT_TRUE(set_->Save());
    EXPECT_EQ(table_.writes, 2) << "what was written at once is not written again";
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(CustomAtOnceTest, ARefusedOrFailedChangeIsNamedAndTheStoredCellsComeBack) {
    struct Case {
        const char* text;
        bool refuseWrite;
        const char16_t* message;
    };
    // The first two texts are stopped by the check; 9 passes it and fails in the write.
    const Case cases[] = {{"12abc", false, u"ОШИБКА ВВОДА: строка 2, K - не число"},
                          {"", false, u"ОШИБКА ВВОДА: строка 2, K - не число"},
                          {"9", true, u"Не удалось сохранить настройки"}};
    for (const Case& c : cases) {
        prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
        // The context must be pointed at the new prompter, since the old one is gone once the
        // shared pointer is replaced.
        context_.prompter = prompter_.get();
        table_.refuse = c.refuseWrite;
        const int writes = table_.writes;
        TypeCell(2, c.text);
        ASSERT_EQ(prompter_->Boxes().size(), 1u) << c.text;
        EXPECT_EQ(prompter_->Boxes()[0].text, c.message);
        // A text refused by the check does not reach write, while the 9 does, once.
        EXPECT_EQ(table_.writes, writes + (c.refuseWrite ? 1 : 0)) << c.text;
        // What the store holds is shown: the old value, or what the failed write left there.
        EXPECT_EQ(Cell(2), QString::asprintf("%.3f", table_.values[2])) << c.text;
        EXPECT_EQ(Cell(2), c.refuseWrite ? QStringLiteral("9.000") : QStringLiteral("0.125")) << c.text;
        // A second report without a new edit shows that the refilled cells became the new starting
        // point.
        set_->ControlChanged(kTable);
        EXPECT_EQ(prompter_->Boxes().size(), 1u) << "the stored cells shown again are no change";
    }
}

TEST_F(CustomBindingTest, AReportedChangeOfATableSavedLaterWritesNothingAtOnce) {
    Control<QTableWidget>(kTable)->item(0, 0)->setText(QStringLiteral("5"));
    set_->ControlChanged(kTable);
    // This fixture binds the table without WriteAtOnce, so the report leaves the values alone.
    EXPECT_EQ(table_.writes, 0);
    ASSERT_TRUE(set_->Save());
    // The report did not use up the edit: Save still finds cell 0 changed and writes the 5.
    EXPECT_EQ(table_.values[0], 5.0);
}
