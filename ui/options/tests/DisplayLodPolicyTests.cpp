// The display settings page's "Обнаруж. + Знач. LOD" box by the mode's LOD policy (mode value 38):
// only 0 and 1 lock it, every other value, a negative one too, leaves it to the mode's "ShowLOD".
#include "DisplayPagesFixture.h"
#include "options/CustomDisplayDlg.h"
#include "pages/SettingWrappers.h"

namespace options {
namespace {

using Page = CCustomDisplayDlg;

class DisplayLodPolicyTest : public DisplayPageTest {
protected:
    // The display modes with the RoHS electronics mode's policy at -1.
    std::string Modes() const override {
        std::string modes = kDisplayModes;
        const std::string title = "Title=RoHS электроника\n";
        modes.insert(modes.find(title) + title.size(), "ModeValue 38=-1\n");
        return modes;
    }
};

TEST_F(DisplayLodPolicyTest, OnlyZeroAndOneLockTheLodBox) {
    struct Case {
        int mode;  // value 38: 5 is 2, 7 is 0, 19 is 1, 29 is -1
        bool property;
        bool checked, enabled;
    };
    const Case cases[] = {{29, true, true, true}, {29, false, false, true}, {5, true, true, true},
                          {7, true, false, false}, {19, false, true, false}};
    for (const Case& c : cases) {
        SetBoolProperty(Mode(c.mode).Get(), u"ShowLOD", c.property);
        ASSERT_TRUE(SUCCEEDED(Mode(c.mode)->Save()));
        SelectMode(c.mode);
        auto page = MakePage<Page>();
        ASSERT_TRUE(page->EnterPage());
        auto* box = Control<QAbstractButton>(page.get(), Page::kShowLod);
        EXPECT_EQ(box->isChecked(), c.checked) << c.mode << c.property;
        EXPECT_EQ(box->isEnabled(), c.enabled) << c.mode << c.property;
    }
    // A free box's choice is what Save stores.
    SelectMode(29);
    auto page = MakePage<Page>();
    ASSERT_TRUE(page->EnterPage());
    Click(page.get(), Page::kShowLod);
    Click(page.get(), CSetupPage::kSaveButton);
    bool stored = false;
    GetBoolProperty(Mode(29).Get(), u"ShowLOD", stored);
    EXPECT_TRUE(stored);
}

} // namespace
} // namespace options
