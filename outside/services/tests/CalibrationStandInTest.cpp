// What the calibration pages rely on in the stand-in: the empirical factors in the results
// database, the engine's element lists as region tables and its empirical calibration module,
// the mode's calibration, a model's mode values, and the shipped calibration standards.
#include "QuelvaDatabaseObject.h"
#include "ShippedStandardLibrary.h"
#include "TestContext.h"
#include "calc/CalculationModule.h"
#include "calc/CalibrationModule.h"
#include "calc/EmpiricalModelValues.h"
#include "calc/RegionsTableData.h"
#include "common/DataFile.h"
#include "simulator/ReferenceSampleSet.h"
#include "platform/Files.h"
#include <fstream>
#include <sqlite3.h>

namespace {

// Fills the curve and its coefficients and leaves the other fields at their defaults, so comparing
// such a row with one read back also checks that the defaults survive the database.
EmpiricalFactorRow Row(std::u16string curve, std::vector<double> coefficients) {
    EmpiricalFactorRow row;
    row.curve = std::move(curve);
    row.coefficients = std::move(coefficients);
    return row;
}

} // namespace

// The helpers ask the context for their object at each call and keep none, so they work on the new
// objects after Reopen() as well.
class CalibrationStandInTest : public ServicesTest {
protected:
    QelPtr<CQuelvaDBInterface> Database() {
        QelPtr<CQuelvaDBInterface> db;
        EXPECT_EQ(plat::S_OK, Get<QelEngineModule>(kQelEngineModuleId)->GetDatabase(db.Out()));
        return db;
    }
    // A model without rows has to give S_OK and an empty list here, unlike rename and delete,
    // which answer S_FALSE when they find nothing.
    std::vector<EmpiricalFactorRow> Rows(const std::u16string& model) {
        std::vector<EmpiricalFactorRow> rows;
        EXPECT_EQ(plat::S_OK, Database()->GetEmpiricalFactors(model, rows));
        return rows;
    }
    QelPtr<QelMode> Mode(int modeId) {
        QelPtr<QelMode> mode;
        Get<QelModeManager>(kQelModeManagerId)->GetModeEx(mode.Out(), modeId, -1);
        return mode;
    }
};

TEST_F(CalibrationStandInTest, AModelsFactorsAreReplacedWholeRenamedAndDeleted) {
    auto db = Database();
    // Both kinds of quote, a statement end and an SQL comment sign: the name comes back whole only
    // if it reaches the database as a value and not as part of the statement text.
    const std::u16string quoted = u"O'Brien \"1\"; DROP TABLE EmpiricalFactors; --";
    // 0.1, like the 1/3 of the Ni row, has no exact binary form, so coefficients stored as
    // shortened decimal text would fail the exact comparison below.
    EmpiricalFactorRow fe = Row(u"Fe", {0.1, 2.5, -1e-7});
    fe.rateType = 3;
    fe.normaliseToTotal = true;
    fe.compton = true;
    fe.zeroOffset = true;
    fe.linear = false;
    fe.dirty = true;
    // Cyrillic text shows that the unit survives storage beyond ASCII.
    fe.unit = u"мкг/см2";
    const std::vector<EmpiricalFactorRow> model{fe, Row(u"Ni", {1.0 / 3.0, 0.0})};
    ASSERT_EQ(plat::S_OK, db->ReplaceEmpiricalFactors(quoted, model));
    // A bystander: the replacements, the rename and the delete of the other models below must
    // leave its single Cu row alone.
    ASSERT_EQ(plat::S_OK, db->ReplaceEmpiricalFactors(u"Other", {Row(u"Cu", {1.0})}));
    EXPECT_EQ(Rows(quoted), model) << "every field, coefficients exactly, in order";
    EXPECT_TRUE(Rows(u"o'brien \"1\"; drop table empiricalfactors; --").empty()) << "names compare exactly";

    // A replacement that cannot be stored whole leaves the old rows.
    EXPECT_EQ(plat::E_FAIL, db->ReplaceEmpiricalFactors(quoted, {Row(u"Fe", {1.0}), Row(u"Ni", {std::nan("")})}));
    // The Fe row of the refused set was valid and came before the NaN, yet Fe still has its three
    // old coefficients and not {1.0}: removing the old rows and adding the new ones succeed or
    // fail together.
    EXPECT_EQ(Rows(quoted), model);
    ASSERT_EQ(plat::S_OK, db->ReplaceEmpiricalFactors(quoted, {Row(u"Pb", {2.0})}));
    EXPECT_EQ(Rows(quoted), std::vector<EmpiricalFactorRow>{Row(u"Pb", {2.0})}) << "replaced, not added to";

    // A rename takes the rows along and drops what the new name had.
    ASSERT_EQ(plat::S_OK, db->ReplaceEmpiricalFactors(u"New", {Row(u"Zn", {9.0})}));
    // "New" already holds Zn, so a rename that merely relabelled the rows would leave Zn and Pb
    // side by side; the expected result is Pb alone.
    ASSERT_EQ(plat::S_OK, db->RenameEmpiricalFactors(quoted, u"New"));
    EXPECT_TRUE(Rows(quoted).empty()) << "a new model of the old name inherits nothing";
    EXPECT_EQ(Rows(u"New"), std::vector<EmpiricalFactorRow>{Row(u"Pb", {2.0})});
    // The target may be emptied only once the source is known to have rows, otherwise a mistyped
    // old name would cost "Other" its Cu.
    EXPECT_EQ(plat::S_FALSE, db->RenameEmpiricalFactors(u"Nobody", u"Other"));
    EXPECT_EQ(Rows(u"Other"), std::vector<EmpiricalFactorRow>{Row(u"Cu", {1.0})}) << "a rename from nothing drops nothing";

    ASSERT_EQ(plat::S_OK, db->DeleteEmpiricalFactors(u"New"));
    EXPECT_TRUE(Rows(u"New").empty());
    EXPECT_EQ(plat::S_FALSE, db->DeleteEmpiricalFactors(u"New"));
    EXPECT_EQ(Rows(u"Other").size(), 1u);

    // Through the library's factor objects, and after a restart.
    CEmpiricalFactor::List factors;
    ASSERT_TRUE(CEmpiricalFactor::GetFactors(u"Other", db.Get(), factors));
    ASSERT_EQ(factors.size(), 1u);
    // A null entry is passed over when saving: three entries go in (Cu, null, Sn) and two come
    // back, with Sn directly after Cu.
    factors.push_back(nullptr);
    factors.push_back(std::make_unique<CEmpiricalFactor>(CEmpiricalFactor::FromRow(Row(u"Sn", {4.0, 5.0}))));
    ASSERT_TRUE(CEmpiricalFactor::SaveFactors(u"Other", db.Get(), factors));
    ASSERT_TRUE(CEmpiricalFactor::RenameFactors(db.Get(), u"Other", u"Renamed"));
    // Let go before the restart, so that the test holds no reference to the old database while it
    // is opened again.
    db.Reset();
    Reopen();
    ASSERT_TRUE(CEmpiricalFactor::GetFactors(u"Renamed", Database().Get(), factors));
    ASSERT_EQ(factors.size(), 2u);
    EXPECT_EQ(factors[1]->m_name, u"Sn");
    EXPECT_TRUE(CEmpiricalFactor::DeleteFactors(Database().Get(), u"Renamed"));
    // The list still held Cu's and Sn's factors from the last read, so an unknown model has to
    // clear it and still count as success.
    EXPECT_TRUE(CEmpiricalFactor::GetFactors(u"Renamed", Database().Get(), factors) && factors.empty());
}

TEST_F(CalibrationStandInTest, TheEngineGivesItsElementListsAsRegionTables) {
    ASSERT_EQ(plat::S_OK, Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeEmpirical, -1));
    auto engine = Get<QelEngine>(kQelEngineId);
    std::vector<int> expected;
    // The overload that fills plain atomic numbers is the reference for the table overload called
    // next with the same list number.
    ASSERT_EQ(plat::S_OK, engine->GetElementList(0, expected));
    ASSERT_FALSE(expected.empty());
    QelRegionsTableData table;
    ASSERT_EQ(plat::S_OK, engine->GetElementList(0, table));
    ASSERT_EQ(table.GetRegionCount(), expected.size());
    for (std::uint16_t i = 0; i < table.GetRegionCount(); ++i) {
        EXPECT_EQ(table.GetRegionElement(i), expected[i]);
        // Row 0 has no row before it. The strict comparison rules out a repeated element as well
        // as a wrong order.
        if (i) {
            EXPECT_LT(table.GetRegionElement(i - 1), table.GetRegionElement(i)) << "by atomic number";
        }
    }
    // Light elements: none while the Al mode measures them itself, then the group as 99.
    EXPECT_EQ(plat::E_FAIL, engine->GetElementList(1, table));
    // The table still held the elements of list 0, so the failed call must empty it and not leave
    // them to be taken for list 1.
    EXPECT_EQ(table.GetRegionCount(), 0);
    // SetAlMode belongs to the concrete class, hence the cast. With the mode off the same request
    // for list 1 succeeds with a single row.
    static_cast<CCalculationModule*>(engine->GetCalculationModule())->SetAlMode(false);
    ASSERT_EQ(plat::S_OK, engine->GetElementList(1, table));
    ASSERT_EQ(table.GetRegionCount(), 1);
    EXPECT_EQ(table.GetRegionElement(0), 99);
    EXPECT_EQ(plat::E_INVALIDARG, engine->GetElementList(2, table));
    EXPECT_EQ(CreateRegionTable()->GetRegionCount(), 0);
}

TEST_F(CalibrationStandInTest, TheModesCalibrationIsKeptForTheModeAndTheEngine) {
    ASSERT_EQ(plat::S_OK, Get<QelModeManager>(kQelModeManagerId)->SetCurrentMode(kModeEmpirical, -1));
    auto system = Get<QelSystem>(kQelSystemId);
    EXPECT_EQ(Mode(kModeEmpirical)->GetCalibrationMethod(), u"");
    // One call feeds two places: the method name "Lab_Mx" goes to the mode, the calibration name
    // to the engine's calculation module. Each is checked where it is kept.
    ASSERT_EQ(plat::S_OK, system->SetModeCalibration(kModeEmpirical, u"Lab_Mx", u"Латунь", 3));
    EXPECT_EQ(Mode(kModeEmpirical)->GetCalibrationMethod(), u"Lab_Mx");
    auto engine = Get<QelEngine>(kQelEngineId);
    EXPECT_EQ(static_cast<CCalculationModule*>(engine->GetCalculationModule())->GetEmpiricalCalName(), u"Латунь");
    Reopen();
    EXPECT_EQ(Mode(kModeEmpirical)->GetCalibrationMethod(), u"Lab_Mx") << "saved with the mode";
    // Asked for anew, because the `system` pointer above was obtained before the restart.
    ASSERT_EQ(plat::S_OK, Get<QelSystem>(kQelSystemId)->SetModeCalibration(kModeEmpirical, u"", u"", 3));
    EXPECT_EQ(Mode(kModeEmpirical)->GetCalibrationMethod(), u"");
    EXPECT_EQ(static_cast<CCalculationModule*>(Get<QelEngine>(kQelEngineId)->GetCalculationModule())->GetEmpiricalCalName(),
              u"") << "cleared";
    EXPECT_EQ(plat::E_INVALIDARG, Get<QelSystem>(kQelSystemId)->SetModeCalibration(999, u"x", u"y", 3));
}

TEST_F(CalibrationStandInTest, AModelsTestTimesFollowItsRenameAndGoWithItsDelete) {
    auto mode = Mode(kModeEmpirical);
    // The model's name is part of the key, so nothing but the key ties a value to its model; a
    // rename therefore has to move the values to new keys.
    ASSERT_EQ(plat::S_OK, mode->SetValue(u"_Fe_TestTime", plat::Variant::FromUInt(30)));
    ASSERT_EQ(plat::S_OK, mode->SetValue(u"_Fe_TestTimeType", plat::Variant::FromUInt(0)));
    // A leftover under the name that "Fe" is about to take: after the rename 30 must stand here,
    // not 99.
    ASSERT_EQ(plat::S_OK, mode->SetValue(u"_Steel_TestTime", plat::Variant::FromUInt(99)));
    // Gives -1 for a missing value, which keeps it apart from a stored 0 such as the time type.
    // The mode is fetched at each call, so the lambda still works after Reopen().
    auto read = [&](const char16_t* key) {
        plat::Variant value;
        value.vt = plat::VT_UI4;
        return plat::Succeeded(Mode(kModeEmpirical)->GetValue(key, &value)) ? static_cast<int>(value.ulVal) : -1;
    };
    ASSERT_TRUE(EmpiricalModelValues::Rename(mode.Get(), u"Fe", u"Steel"));
    EXPECT_EQ(read(u"_Steel_TestTime"), 30) << "the renamed model's own value replaces a stale one";
    EXPECT_EQ(read(u"_Steel_TestTimeType"), 0);
    EXPECT_EQ(read(u"_Fe_TestTime"), -1) << "a new Fe starts from the defaults";
    EXPECT_EQ(read(u"_Fe_TestTimeType"), -1);
    mode.Reset();
    Reopen();
    EXPECT_EQ(read(u"_Steel_TestTime"), 30) << "saved";
    ASSERT_TRUE(EmpiricalModelValues::Remove(Mode(kModeEmpirical).Get(), u"Steel"));
    EXPECT_EQ(read(u"_Steel_TestTime"), -1);
    EXPECT_EQ(read(u"_Steel_TestTimeType"), -1);
    EXPECT_TRUE(EmpiricalModelValues::Rename(Mode(kModeEmpirical).Get(), u"None", u"Other")) << "nothing to move";
    // Without a mode the call reports failure, whereas a model that merely has no values, as in
    // the line above, counts as success.
    EXPECT_FALSE(EmpiricalModelValues::Remove(nullptr, u"Steel"));
}

TEST_F(CalibrationStandInTest, TheShippedStandardsAreTheReferenceSamplesInstalledOnce) {
    const std::filesystem::path settings = context_->SettingsFolder();
    auto* module = static_cast<CCalibrationModule*>(Get<QelEngine>(kQelEngineId)->GetEmpiricalCalibrationModule());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->GetCalibrationProcedureLibrary()->m_filePath, plat::ToU16(settings / "EmpCalProcLib.dat"));
    EXPECT_EQ(module->GetCalibrationShotLibrary()->m_filePath, plat::ToU16(settings / "EmpCalShotLib1.dat"));
    const std::filesystem::path library = settings / "CalStdlib" / "Ref";
    const auto& samples = sim::ReferenceSampleSet::Shipped().Samples();
    ASSERT_FALSE(samples.empty());
    std::size_t files = 0;
    // The comparison adds 0 or 1. An equal count here, with a record loaded under each sample's
    // name below, means that no sample is missing and no extra record was installed.
    for (const auto& entry : std::filesystem::directory_iterator(library)) files += entry.path().extension() == ".asy2";
    EXPECT_EQ(files, samples.size());
    for (const sim::ReferenceSample& sample : samples) {
        CDataFile record(CDataFile::kElementTableWithUnits, 0, plat::ToU16(library / (sample.name + ".asy2")));
        record.OpenRead();
        ASSERT_TRUE(record.Load()) << sample.name;
        record.Close();
        EXPECT_EQ(record.GetFileType(), CDataFile::kElementTableWithUnits);
        // Runs over the elements the sample lacks too: their fraction is 0, so the record must
        // read 0 for them. Index 0 is no element.
        for (int z = 1; z < record.GetSecondaryValueCount(); ++z) {
            // Samples hold mass fractions and records percent, so 0.17 has to read 17. The
            // tolerance of 1e-4 % is one millionth as a fraction.
            EXPECT_NEAR(record.GetConcentration(z), sample.FractionOf(z) * 100.0, 1e-4) << sample.name << " " << z;
            if (sample.FractionOf(z) > 0) {
                EXPECT_EQ(record.GetUnit(z), u"%");
            }
        }
    }
    // Not again over a folder that is there, whatever it holds.
    std::filesystem::remove_all(library);
    std::string error;
    // Only "Ref" was removed and its parent "CalStdlib" is still there, which is enough for the
    // installer to report success and write nothing: deleted samples do not come back.
    EXPECT_TRUE(ShippedStandardLibrary::InstallIfMissing(settings, error));
    EXPECT_FALSE(std::filesystem::exists(library));
    // A settings folder with its own library keeps it as it is.
    const std::filesystem::path other = folder_ / "other";
    std::filesystem::create_directories(other / "CalStdlib" / "Mine");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // installer looks at the folder.
    std::ofstream(other / "CalStdlib" / "Mine" / "A.asy2") << "mine";
    EXPECT_TRUE(ShippedStandardLibrary::InstallIfMissing(other, error));
    EXPECT_FALSE(std::filesystem::exists(other / "CalStdlib" / "Ref"));
    std::size_t left = 0;
    // Counts whatever lies directly in the folder. The test made "CalStdlib" alone, so a second
    // entry could only come from the installer.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(other)) ++left;
    EXPECT_EQ(left, 1u) << "no staging folder left behind";
}

TEST_F(CalibrationStandInTest, TheEmpiricalModuleUsesTheFoldersOwnLibraryFiles) {
    const std::filesystem::path settings = context_->SettingsFolder();
    std::filesystem::create_directories(settings);
    {
        CCalibrationProcedureLibrary procedures;
        // A numbered name, where a folder without a library gets plain "EmpCalProcLib.dat" (see
        // the test above): the module has to find the existing file and not start a new one beside
        // it.
        procedures.m_filePath = plat::ToU16(settings / "EmpCalProcLib7.dat");
        procedures.AddFactorSetProcedure(std::make_unique<CFactorSetProcedure>(u"Fe"));
        ASSERT_TRUE(procedures.Save());
    }
    std::ofstream(settings / "EmpCalShotLib2.dat") << "not a shot library";
    // Both files must be in place before this first request, because the module loads its
    // libraries once and later requests return the same object.
    auto* module = static_cast<CCalibrationModule*>(Get<QelEngine>(kQelEngineId)->GetEmpiricalCalibrationModule());
    EXPECT_EQ(module->GetCalibrationProcedureLibrary()->m_filePath, plat::ToU16(settings / "EmpCalProcLib7.dat"));
    EXPECT_EQ(module->GetCalibrationProcedureLibrary()->GetNumberOfFactorSetProcedures(), 1);
    // A shot library that cannot be read is marked as refused and does not keep the module or its
    // procedure library from loading.
    EXPECT_TRUE(module->GetCalibrationShotLibrary()->IsRefused()) << "the damaged shot library is reported";
    EXPECT_EQ(module, Get<QelEngine>(kQelEngineId)->GetEmpiricalCalibrationModule()) << "one module, loaded once";
}
