// The binding set's slider fields, empty fields that keep their value, a refusal text that names
// its field, the check that writes nothing, custom controls written on every save and numbers in
// editable combo boxes, on fields of the page itself.
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/SettingStore.h"
#include "pages/StringIds.h"
#include "platform/Text.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <gtest/gtest.h>

namespace {

// Fields of the page never reach a store.
class NoStore final : public SettingStore {
public:
    // Reports a missing value, so a member binding that wrongly asked the store would not show its
    // number.
    bool Read(const SettingRef&, plat::Variant&) override { return false; }
    // Fails, so a member wrongly sent to the store would make Save return false and the test with
    // it.
    plat::HRESULT Write(const SettingRef&, const plat::Variant&) override { return plat::E_FAIL; }
    plat::HRESULT SaveMode() override { return plat::S_OK; }
};

// Ids that tie the page's controls to their bindings.
enum : int { kLevel = 1, kThreshold = 2, kCount = 3 };

class BindingFieldKindsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(strings_.LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        context_.strings = &strings_;
        context_.prompter = prompter_.get();
        auto* slider = new QSlider(&page_);
        slider->setRange(0, 100);
        plat::gui::SetControlId(slider, kLevel);
        // The page owns the new edits, and Edit finds them again by id, so no pointers are kept.
        for (int id : {kThreshold, kCount}) plat::gui::SetControlId(new QLineEdit(&page_), id);
        set_.Bind(Binding::Int(kLevel, SettingRef::Member(level_)).Range(0, 100));
        // With one decimal 1.26 is shown as 1.3, so comparing threshold_ with 1.26 also catches a
        // save that writes the shown text back.
        set_.Bind(Binding::Double(kThreshold, SettingRef::Member(threshold_)).Format(u"%.1f").EmptyKeeps());
        // The name and the refusal text are joined into one message, and that text is used for a
        // number out of range as well.
        set_.Bind(Binding::Int(kCount, SettingRef::Member(count_)).Range(0, 9).Named(u"Повтор").Refusal(
            strid::NotAnInteger));
        // Runs after the binds, so that each test starts with the controls showing the members.
        set_.Fill();
    }
    QLineEdit* Edit(int id) { return plat::gui::FindControl<QLineEdit>(&page_, id); }
    QSlider* Slider() { return plat::gui::FindControl<QSlider>(&page_, kLevel); }

    // Shared by the whole suite: SetUpTestSuite loads it once and each test's context points to
    // it.
    static inline plat::gui::StringTable strings_;
    // context_ holds just the raw pointer, so this member is what keeps the prompter alive.
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
    PageContext context_;
    QWidget page_;
    NoStore store_;
    int level_ = 70;
    double threshold_ = 1.26;
    int count_ = 3;
    // Must stay below page_, store_ and context_, which it is built from.
    BindingSet set_{page_, store_, context_};
};

TEST_F(BindingFieldKindsTest, ASliderShowsAndTakesItsWholeNumber) {
    EXPECT_EQ(Slider()->value(), 70);
    EXPECT_EQ(set_.Value<int>(kLevel), 70);
    Slider()->setValue(85);
    ASSERT_TRUE(set_.Save());
    EXPECT_EQ(level_, 85);
    // Changing the member directly and filling again shows that Fill reads it anew instead of
    // repeating the first value.
    level_ = 10;
    set_.Fill();
    EXPECT_EQ(Slider()->value(), 10);
}

TEST_F(BindingFieldKindsTest, AnEmptyFieldThatKeepsItsValueIsNotWrittenAndNotRefused) {
    // Blanks alone count as empty, just like no text at all.
    for (const char* empty : {"", "   "}) {
        Edit(kThreshold)->setText(QString::fromUtf8(empty));
        Edit(kCount)->setText(QStringLiteral("5"));
        ASSERT_TRUE(set_.Save()) << empty;
        EXPECT_DOUBLE_EQ(threshold_, 1.26);
        EXPECT_EQ(count_, 5) << "the other fields are written";
    }
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Text that is no number is still refused.
    Edit(kThreshold)->setText(QStringLiteral("1,5"));
    // EmptyKeeps excuses empty text and nothing more. The comma is not taken as a decimal point,
    // so 1,5 is no number.
    EXPECT_FALSE(set_.Save());
    EXPECT_DOUBLE_EQ(threshold_, 1.26);
}

TEST_F(BindingFieldKindsTest, ARefusedFieldGetsItsOwnTextAndACheckWritesNothing) {
    struct Case {
        const char* typed;
        bool accepted;
    };
    // The range is 0 to 9: 7 passes, 10 is whole but too large, x is no number, and the empty text
    // fails because kCount has no EmptyKeeps.
    const Case cases[] = {{"7", true}, {"10", false}, {"x", false}, {"", false}};
    for (const Case& c : cases) {
        // The fixture's prompter collects boxes over the loop, so each row is judged by the
        // growth: one more for a refusal, none otherwise.
        const std::size_t before = prompter_->Boxes().size();
        Edit(kCount)->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(set_.Check(), c.accepted) << c.typed;
        // Holds for the accepted 7 too: count_ keeps the 3 it was filled from, since a check stops
        // short of writing.
        EXPECT_EQ(count_, 3) << "a check writes nothing: " << c.typed;
        ASSERT_EQ(prompter_->Boxes().size(), before + (c.accepted ? 0 : 1)) << c.typed;
        if (!c.accepted) {
            // One text for all three refused rows, because Refusal replaces the message that would
            // name the range.
            EXPECT_EQ(prompter_->Boxes().back().text, u"ОШИБКА ВВОДА: Повтор - не целое число");
        }
    }
}

TEST_F(BindingFieldKindsTest, ACustomControlWrittenOnEverySaveIsWrittenUntouchedToo) {
    // Two saves with nothing edited: without the flag they write 0 times, with it 2 times.
    for (bool always : {false, true}) {
        int writes = 0;
        CustomBinding custom;
        // Gives the same text at each call, so the control does not look edited and a write can
        // come from alwaysWritten alone.
        custom.texts = [](const QWidget&) { return std::vector<QString>{QStringLiteral("shown")}; };
        custom.write = [&writes](const QWidget&, const std::vector<bool>&) {
            ++writes;
            return true;
        };
        // Set before custom is moved into the binding; a change after the move would not reach the
        // set.
        custom.alwaysWritten = always;
        // A page and a set of its own for each pass keep the fixture's fields out of the two
        // saves.
        QWidget page;
        plat::gui::SetControlId(new QWidget(&page), 9);
        BindingSet set(page, store_, context_);
        set.Bind(Binding::Custom(9, std::move(custom)));
        set.Fill();
        ASSERT_TRUE(set.Save());
        ASSERT_TRUE(set.Save());
        EXPECT_EQ(writes, always ? 2 : 0) << always;
    }
}

TEST_F(BindingFieldKindsTest, AFieldWrittenAsTypedKeepsItsLastAcceptedValueThroughARefusal) {
    auto* typed = new QLineEdit(&page_);
    constexpr int kTyped = 9;
    plat::gui::SetControlId(typed, kTyped);
    // The binding writes to this local, so it must live as long as the set fills, writes or
    // reverts in this test.
    int interval = 5;
    set_.Bind(Binding::Int(kTyped, SettingRef::Member(interval)).Range(1, 100).Named(u"Интервал").WriteAsTyped());
    // The fixture's fill ran before this binding existed, so a second one is needed to show the 5.
    set_.Fill();
    ASSERT_EQ(typed->text(), QStringLiteral("5"));
    // Each keystroke that leaves an accepted number writes it; one that does not writes nothing
    // and says nothing yet.
    for (const char* keys : {"1", "12", "12a"}) {
        // setText does not emit textEdited, so the test emits it to stand for a keystroke.
        typed->setText(QString::fromUtf8(keys));
        emit typed->textEdited(typed->text());
    }
    // 1 and then 12 were written as they came; 12a was not, so the last accepted number remains.
    EXPECT_EQ(interval, 12);
    EXPECT_TRUE(prompter_->Boxes().empty());
    // Leaving it refuses the text and shows what is stored now, not what the fill showed.
    emit typed->editingFinished();
    // The first box of the test: the refusal came with the end of the edit, not with the keystroke
    // that spoilt the number.
    ASSERT_EQ(prompter_->Boxes().size(), 1u);
    EXPECT_EQ(prompter_->Boxes().back().text.rfind(u"Интервал: ", 0), 0u) << plat::ToUtf8(prompter_->Boxes().back().text);
    EXPECT_EQ(typed->text(), QStringLiteral("12"));
    EXPECT_EQ(interval, 12);
    // Back puts the fill's value back.
    set_.Revert();
    EXPECT_EQ(interval, 5);
    EXPECT_EQ(typed->text(), QStringLiteral("5"));
}

// A number bound to an editable combo box (a value picked from the offered ones or typed): shown in
// its edit, checked as any number field, and kept when left as shown.
class BindingEditableComboTest : public BindingFieldKindsTest {
protected:
    // Must differ from ids 1 to 3, which the base fixture uses on the same page.
    static constexpr int kSlope = 7;
    // The base runs first because it sets up the context; the combo then joins the same page and
    // the same set.
    void SetUp() override {
        BindingFieldKindsTest::SetUp();
        combo_ = new QComboBox(&page_);
        combo_->setEditable(true);
        combo_->addItems({QStringLiteral("135"), QStringLiteral("-120")});
        plat::gui::SetControlId(combo_, kSlope);
        set_.Bind(Binding::Double(kSlope, SettingRef::Member(slope_)).Range(-200, 200).Named(u"Уклон"));
        // Fills again, since the base's fill ran before the combo was bound.
        set_.Fill();
    }
    QComboBox* combo_ = nullptr;
    double slope_ = 100.1234567;
};

TEST_F(BindingEditableComboTest, TheEditShowsTheValueAndALeftValueKeepsItsDigits) {
    // Shown with fewer digits than slope_ has, so saving this text as it stands would turn
    // 100.1234567 into 100.123.
    EXPECT_EQ(combo_->currentText(), QStringLiteral("100.123"));
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, 100.1234567);
    // Choosing an item counts as an edit: the text becomes -120 and differs from what the fill
    // showed.
    combo_->setCurrentIndex(1);
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, -120.0);
    combo_->setEditText(QStringLiteral(" 150.5 "));
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, 150.5);
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(BindingEditableComboTest, ATypedTextThatIsNoNumberInRangeIsRefusedAndNothingIsWritten) {
    // Covers text that is no number, a number with letters behind it, an empty edit without
    // EmptyKeeps, and 250, which is beyond 200.
    for (const char* typed : {"abc", "12abc", "", "250"}) {
        const std::size_t boxes = prompter_->Boxes().size();
        combo_->setEditText(QString::fromUtf8(typed));
        EXPECT_FALSE(set_.Save()) << typed;
        // Exactly one more box for each refused save.
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1) << typed;
        EXPECT_EQ(prompter_->Boxes().back().text.rfind(u"Уклон: ", 0), 0u) << typed;
        EXPECT_DOUBLE_EQ(slope_, 100.1234567) << typed;
        EXPECT_EQ(combo_->currentText(), QString::fromUtf8(typed)) << "the typed text stays to be mended";
    }
}

} // namespace
