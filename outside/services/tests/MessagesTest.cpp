// The object classes the UI creates and posts: values read back by name and through their
// typed operations.
#include "ErrorReport.h"
#include "NamedValueSet.h"
#include "interfaces/QelPtr.h"
#include "SelectModeMessage.h"
#include "UiRequest.h"
#include "UserMessage.h"
#include <gtest/gtest.h>

// Checks that typed setters and named properties share the same stored values, in both directions:
// the message is set typed and read by name, the mode selection set by name and read typed. An
// unknown name returns E_INVALIDARG.
TEST(Messages, TypedValuesAreAlsoNamedValues) {
    auto message = QelPtr<UserMessage>::Adopt(new UserMessage());
    message->SetCode(2);
    message->SetText(u"Образец #1");
    plat::Variant v;
    ASSERT_EQ(plat::S_OK, message->GetProperty(u"code", &v));
    EXPECT_EQ(2, v.lVal);
    EXPECT_EQ(u"Образец #1", message->GetText());
    EXPECT_EQ(plat::E_INVALIDARG, message->GetProperty(u"Missing", &v));

    auto request = QelPtr<UiRequest>::Adopt(new UiRequest());
    // Or-ing in 9 and later reading exactly 9 also proves that a new request has no other flag
    // bits set.
    request->SetFlags(request->GetFlags() | 9);
    EXPECT_EQ(plat::S_OK, request->SetValue(1, 10));
    EXPECT_EQ(plat::S_OK, request->SetValue(3, 30));
    // Value slots run from 1 to 3. Writing slot 4 is refused, while reading the unset slot 2 or
    // the out-of-range slot 0 gives 0.
    EXPECT_EQ(plat::E_INVALIDARG, request->SetValue(4, 1));
    EXPECT_EQ(9, request->GetFlags());
    EXPECT_EQ(10, request->GetValue(1));
    EXPECT_EQ(0, request->GetValue(2));
    EXPECT_EQ(30, request->GetValue(3));
    EXPECT_EQ(0, request->GetValue(0));

    auto select = QelPtr<SelectModeMessage>::Adopt(new SelectModeMessage(kSelectModeMessageId));
    EXPECT_EQ(-1, select->GetModeId());
    select->SetProperty(u"ModeId", plat::Variant::FromString(u"28")); // set by name, read typed
    EXPECT_EQ(28, select->GetModeId());

    auto report = QelPtr<ErrorReport>::Adopt(new ErrorReport());
    report->SetCode(-960);
    report->SetText(u"LED");
    // A null source is stored as an empty string, so nothing stands before the colon in the
    // formatted text. Severity 3 is the default, as the test never sets it.
    report->SetSourceId(nullptr);
    EXPECT_EQ(u"", report->GetSourceId());
    EXPECT_EQ(u"[:-960] severity 3: LED", report->Format());
}

TEST(Messages, NamedValueSetReplacesByNameIgnoringCase) {
    auto set = QelPtr<NamedValueSet>::Adopt(new NamedValueSet());
    EXPECT_EQ(plat::S_OK, set->Add(u"Limit", plat::Variant::FromDouble(1.5)));
    // LIMIT replaces the value of Limit instead of adding an entry. With Name added and the empty
    // name refused, the count is 2.
    EXPECT_EQ(plat::S_OK, set->Add(u"LIMIT", plat::Variant::FromDouble(2.5)));
    EXPECT_EQ(plat::S_OK, set->Add(u"Name", plat::Variant::FromString(u"x")));
    EXPECT_EQ(plat::E_INVALIDARG, set->Add(u"", plat::Variant::FromInt(1)));
    EXPECT_EQ(2, set->GetCount());
    plat::Variant v = plat::Variant::FromInt(7);
    ASSERT_EQ(plat::S_OK, set->GetValue(u"limit", &v));
    EXPECT_DOUBLE_EQ(2.5, v.dblVal);
    // A failed lookup must leave the caller's variant as it was, so the 7 survives.
    plat::Variant untouched = plat::Variant::FromInt(7);
    EXPECT_EQ(plat::E_INVALIDARG, set->GetValue(u"Other", &untouched));
    EXPECT_EQ(7, untouched.lVal);
}
