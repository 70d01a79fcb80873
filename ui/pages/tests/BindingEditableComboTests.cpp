// A number bound to an editable combo box (a value picked from the offered ones or typed): shown in
// its edit, checked as any number field, and kept when left as shown.
#include "pages/BindingSet.h"
#include "pages/PageContext.h"
#include "pages/SettingStore.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ScriptedPrompter.h"
#include "platform/gui/StringTable.h"
#include "platform/gui/TestApplication.h"
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Drives a BindingSet over one editable combo box bound to a double, and checks what Fill shows,
// what Save writes and what it refuses. The number lives in the member slope_, so the store is
// there to complete the set, and its Write fails should a value be sent to it. Each test changes
// the combo, saves, and compares slope_ and the boxes recorded by the prompter.
class NoStore final : public SettingStore {
public:
    bool Read(const SettingRef&, plat::Variant&) override { return false; }
    plat::HRESULT Write(const SettingRef&, const plat::Variant&) override { return plat::E_FAIL; }
    plat::HRESULT SaveMode() override { return plat::S_OK; }
};

constexpr int kSlope = 7;

class BindingEditableComboTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        plat::gui::TestApplication();
        ASSERT_TRUE(strings_.LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE)));
    }
    void SetUp() override {
        context_.strings = &strings_;
        context_.prompter = prompter_.get();
        combo_ = new QComboBox(&page_);
        combo_->setEditable(true);
        combo_->addItems({QStringLiteral("135"), QStringLiteral("-120")});
        // Bindings name their control by id, so the combo gets its id before the binding and the
        // fill.
        plat::gui::SetControlId(combo_, kSlope);
        set_.Bind(Binding::Double(kSlope, SettingRef::Member(slope_)).Range(-200, 200).Named(u"Уклон"));
        set_.Fill();
    }

    static inline plat::gui::StringTable strings_;
    std::shared_ptr<plat::gui::ScriptedPrompter> prompter_ = std::make_shared<plat::gui::ScriptedPrompter>();
    PageContext context_;
    QWidget page_;
    QComboBox* combo_ = nullptr;
    NoStore store_;
    double slope_ = 100.1234567;
    // Declared last because it is built from page_, store_ and context_, and members are built in
    // declaration order.
    BindingSet set_{page_, store_, context_};
};

TEST_F(BindingEditableComboTest, TheEditShowsTheValueAndALeftValueKeepsItsDigits) {
    // 100.1234567 is shown shortened to 100.123. Writing that text back would lose digits, so the
    // Save that follows must leave the member alone.
    EXPECT_EQ(combo_->currentText(), QStringLiteral("100.123"));
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, 100.1234567);
    // Picks the second item, -120, which puts its text into the edit.
    combo_->setCurrentIndex(1);
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, -120.0);
    // The blanks around the number must not make it invalid.
    combo_->setEditText(QStringLiteral(" 150.5 "));
    ASSERT_TRUE(set_.Save());
    EXPECT_DOUBLE_EQ(slope_, 150.5);
    EXPECT_TRUE(prompter_->Boxes().empty());
}

TEST_F(BindingEditableComboTest, ATypedTextThatIsNoNumberInRangeIsRefusedAndNothingIsWritten) {
    // No number, a number with a tail, an empty text, and a number above the limit of 200.
    for (const char* typed : {"abc", "12abc", "", "250"}) {
        // Boxes adds up over the loop, so each pass counts from where the last one ended.
        const std::size_t boxes = prompter_->Boxes().size();
        combo_->setEditText(QString::fromUtf8(typed));
        EXPECT_FALSE(set_.Save()) << typed;
        ASSERT_EQ(prompter_->Boxes().size(), boxes + 1) << typed;
        // rfind from position 0 tests for a prefix: the message opens with the name given by
        // Named.
        EXPECT_EQ(prompter_->Boxes().back().text.rfind(u"Уклон: ", 0), 0u) << typed;
        EXPECT_DOUBLE_EQ(slope_, 100.1234567) << typed;
        EXPECT_EQ(combo_->currentText(), QString::fromUtf8(typed)) << "the typed text stays to be mended";
    }
}

} // namespace
