// The physics tables are bound on the first call into them: a program that links the calculation
// library starts without them, and its first look-up loads them and answers with their values.
#include "calc/ElementLines.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

namespace {

bool TablesLoaded() {
    void* handle = ::dlopen(XRL_SONAME, RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

TEST(PhysicsTablesOnDemand, LoadedByTheFirstLookUpAndAnswerWithTheirValues) {
    ASSERT_FALSE(TablesLoaded()) << "the physics tables came with the calculation library";

    // Published line energies (keV), not the tables' own numbers.
    struct Case {
        int z;
        const char* symbol;
        double analysisLineKeV;
    };
    for (const Case& c : {Case{26, "Fe", 6.4039}, Case{29, "Cu", 8.0478}, Case{82, "Pb", 10.5515}}) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(CElementLines::Symbol(c.z), c.symbol);
        EXPECT_EQ(CElementLines::AtomicNumber(c.symbol), c.z);
        EXPECT_NEAR(CElementLines::AnalysisLine(c.z).energyKeV, c.analysisLineKeV, 0.002);
    }
    EXPECT_TRUE(TablesLoaded());
    // Outside the tables: an empty answer, not a failure.
    EXPECT_EQ(CElementLines::Symbol(0), "");
    EXPECT_EQ(CElementLines::AtomicNumber("Xx"), 0);
}

} // namespace
