// A change on the corrections tab outlives the program: the modes file holds it as soon as it is
// made, and an untick is kept the same way.
#include "FactoryCalculationFixture.h"
#include "common/Folders.h"
#include "factory/TabCorrections.h"
#include "platform/Text.h"
#include <QCheckBox>
#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const std::string kAlloyPlusModes = modes::File(15, {
    modes::kMetals20,
    {15, "Сплавы плюс", "ModeValue 7=3\nModeValue 37=1\nBeam 1=40|10|10|1|Cu\nBeam 2=15|30|10|1|Al\nBeam 3=8|50|20|1|None\n"},
});

// The indexed values of mode 15's methods as the modes file holds them, one "Index n=v" a line.
std::string KeptValuesOfMode15() {
    const std::filesystem::path file = std::filesystem::path(plat::ToUtf8(GetSettingsDirectory())) / "QelModes.dat";
    std::ifstream in(file);
    std::string line, out;
    bool inMode15 = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '[') inMode15 = line.rfind("[Method 15 ", 0) == 0;
        else if (inMode15 && line.rfind("Index ", 0) == 0) out += line + "\n";
    }
    return out;
}

bool Holds(const std::string& kept, const std::string& line) { return kept.find(line + "\n") != std::string::npos; }

class CorrectionsKeptTest : public FactoryPageFixture {
protected:
    static void SetUpTestSuite() { UseModes(kAlloyPlusModes); }
};

}  // namespace

TEST_F(CorrectionsKeptTest, TheMgSwitchAndThePileUpChoiceAreInTheModesFileAtOnce) {
    QWidget* tab = CalculationTab(15, 2);
    auto* magnesium = FindControl<QCheckBox>(tab, CTabCorrections::kMgCorrection);
    auto* pileUp = FindControl<QComboBox>(tab, CTabCorrections::kPileUp);
    ASSERT_TRUE(magnesium->isEnabled());
    ASSERT_FALSE(magnesium->isChecked());
    ASSERT_GE(pileUp->count(), 2);

    magnesium->click();
    pileUp->setCurrentIndex(1);
    emit pileUp->activated(1);
    std::string kept = KeptValuesOfMode15();
    EXPECT_TRUE(Holds(kept, "Index 23=1")) << kept;
    EXPECT_TRUE(Holds(kept, "Index 5=1")) << kept;

    magnesium->click();
    kept = KeptValuesOfMode15();
    EXPECT_TRUE(Holds(kept, "Index 23=0")) << kept;
    EXPECT_TRUE(Holds(kept, "Index 5=1")) << kept;
}
