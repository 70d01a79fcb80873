// The built-in dialog UI comes from its own module beside the program.
#include "TestContext.h"
#include "platform/Module.h"
#include <filesystem>

// Skipped where the module file exists, since the test states what happens without it.
TEST(BuiltInUi, WithoutItsModuleThereIsNoBuiltInUi) {
    const std::filesystem::path module = std::filesystem::path(plat::ToUtf8(plat::ProgramFolder())) / "QuelvaBuiltInUI.ui";
    if (std::filesystem::exists(module)) GTEST_SKIP() << "the built-in UI module is built beside the tests";
    auto ctx = MakeContext(TestFolder());
    {
        auto control = ctx->Get<QelSystemControl>(kQelSystemControlId);
        // Starts non-null so that the null check below proves the call cleared the pointer when it
        // failed.
        QelObject* ui = reinterpret_cast<QelObject*>(0x1);
        EXPECT_EQ(control->CreateBuiltInUI(nullptr, nullptr, nullptr, 0, &ui), plat::E_NOTIMPL);
        EXPECT_EQ(ui, nullptr);
        EXPECT_EQ(control->CreateBuiltInUI(nullptr, nullptr, nullptr, 0, nullptr), plat::E_POINTER);
    }
    // The control's pointer ended with the scope above, before the context lets its objects go.
    ctx->ReleaseAll();
    ctx->self.reset();
}
