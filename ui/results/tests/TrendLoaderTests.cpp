// The trend loader over the stand-in's stored results: the X axis by test number and by a
// test-information field, a level that is not stored, a template without elements or with more
// elements than the chart has series, no tests, and a view that goes while its load runs.
#include "StandIn.h"
#include "display/TrendingView.h"
#include "interfaces/QelNamedItem.h"
#include "platform/gui/StringTable.h"
#include "results/ItemHelpers.h"
#include "common/Elements.h"
#include <QCoreApplication>
#include <QDateTime>
#include <cmath>

namespace {

// A stored result with test-information field 3 and field 1 (the lot the test's filter selects).
int StoreTest(const char16_t* lot, const char16_t* info3, std::vector<standin::Element> elements, int minute) {
    // Builds a result of mode 5 and stores it. The minute sets the tests apart in time, and the
    // returned id is what the by-number axis later shows under the point.
    auto r = standin::NewResult();
    r->SetIdentity(5, u"Сплавы", u"Основной", u"", 0, standin::At(20, 8, minute));
    r->SetStatus(kResultStatusOk, u"");
    std::vector<ElementResultRow> rows(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        rows[i].symbol[0] = elements[i].symbol[0];
        rows[i].symbol[1] = elements[i].symbol[1];
        rows[i].concentration = elements[i].level;
    }
    r->SetElements(rows.data(), static_cast<int>(rows.size()), nullptr);
    // Fields are set by an index from 0: index 0 is field 1, which the filter names "Info1", and
    // index 2 is field 3, which X axis choice 3 plots.
    r->SetInfoField(0, lot, u"Партия");
    r->SetInfoField(2, info3, u"Плавка");
    return standin::System()->StoreResult(r.Get());
}

class TrendLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        plat::gui::StringTable::Instance().LoadFromFile(QStringLiteral(QUELVA_STRINGS_FILE));
        QelSystem* system = standin::System();
        ASSERT_TRUE(system->IsDatabaseReady());
        ASSERT_GE(system->GetTrendTemplates(templates_.Out()), 0);
        ASSERT_GE(system->GetTrendFilterTemplates(filters_.Out()), 0);
        // Each test plots the results of a lot of its own.
        lot_ = plat::FromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_GE(templates_->Create(lot_.c_str(), template_.Out()), 0);
        ASSERT_GE(filters_->Create(lot_.c_str(), filter_.Out()), 0);
        auto values = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(Create(kQelNamedValueSetId)));
        // "Info1" is the field StoreTest fills with its lot argument, so passing lot_ there is
        // what makes a result visible to this filter.
        values->Add(u"Info1", plat::Variant::FromString(lot_));
        filter_->SetValues(values.Get());
        template_->SetResultFilter(filter_.Get());
        templates_->SetActive(template_.Get());
    }
    static QelObject* Create(const char16_t* id) {
        // Starts as null, so an id that creates nothing gives null rather than an undefined
        // pointer.
        QelObject* object = nullptr;
        CreateObjectById(id, &object);
        return object;
    }
    void SetElements(const std::vector<std::u16string>& elements) {
        QelPtr<QelVariantList> list;
        ASSERT_GE(CreateVariantList(list.Out()), 0);
        // The order of the list becomes the order of the series: the first element is series 0.
        for (const std::u16string& e : elements) list->Add(plat::Variant::FromString(e));
        template_->SetElements(list.Get());
    }
    // A load on the worker thread, waited for.
    void Load(CTrendingView& view) {
        // The system and the filter are set before the start because the loader needs both. A view
        // can be loaded again: the tests change the template or the filter and call this a second
        // time.
        view.SetSystem(standin::System());
        view.SetTrendSource(filter_.Get());
        view.StartTrendLoader();
        view.WaitForLoader();
        EXPECT_FALSE(view.IsWaiting());
    }
    static std::vector<double> Series(CTrendingView& view, int index, bool x) {
        // The points are copied under the lock, so the caller can compare them without holding it.
        // A series without data gives an empty vector instead of reading through null.
        std::lock_guard lock(view.ChartLock());
        const double* data = x ? view.Chart().GetSeriesXData(index) : view.Chart().GetSeriesYData(index);
        const int n = view.Chart().GetSeriesCount(index);
        return data ? std::vector<double>(data, data + n) : std::vector<double>{};
    }
    std::u16string Id(int id) { return plat::Format(u"%d", id); }

    std::u16string lot_;
    QelPtr<QelTrendTemplateSet> templates_;
    QelPtr<QelTrendFilterSet> filters_;
    QelPtr<QelTrendTemplate> template_;
    QelPtr<QelTrendFilter> filter_;
};

} // namespace

TEST_F(TrendLoaderTest, ByTestNumberPlotsOneTwoThreeWithTickLabelsAndAMissingLevelAsAGap) {
    const int a = StoreTest(lot_.c_str(), u"10", {{u"Fe", 70.5}, {u"Cr", 18.0}}, 1);
    const int b = StoreTest(lot_.c_str(), u"20.5", {{u"Fe", 71.0}}, 2);
    const int c = StoreTest(lot_.c_str(), u"30", {{u"Fe", 69.0}, {u"Cr", 17.5}}, 3);
    // Belongs to another lot. If the filter let it through, the series would have a fourth point
    // of 1.0.
    StoreTest(u"другая партия", u"40", {{u"Fe", 1.0}}, 4);
    SetElements({u"Fe", u"Cr"});
    template_->SetXAxis(0);
    CTrendingView view;
    Load(view);
    EXPECT_FALSE(view.IsNoData());
    // The X values are positions, not ids: the three tests stand at 1, 2 and 3 whatever ids they
    // were stored under, and the ids appear only as point labels.
    EXPECT_EQ(Series(view, 0, true), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(Series(view, 0, false), (std::vector<double>{70.5, 71.0, 69.0}));
    // The chromium levels are checked one by one, because NaN is not equal to itself and a
    // comparison of whole vectors would fail.
    const std::vector<double> cr = Series(view, 1, false);
    ASSERT_EQ(cr.size(), 3u);
    EXPECT_EQ(cr[0], 18.0);
    EXPECT_TRUE(std::isnan(cr[1])) << "no stored chromium: a gap, not a value of its own";
    EXPECT_EQ(cr[2], 17.5);
    EXPECT_TRUE(Series(view, 2, false).empty());
    EXPECT_EQ(view.Chart().GetSeriesLabel(0), u"Fe");
    EXPECT_EQ(view.Chart().GetSeriesLabel(1), u"Cr");
    EXPECT_EQ(view.Chart().XAxisLabel(), u"Тест№");
    EXPECT_EQ(view.Chart().YAxisLabel(), u"Fe");
    EXPECT_TRUE(view.Chart().XTickLabelsShown()) << "the tests' numbers stand under their points";
    EXPECT_EQ(view.PointLabels(), (std::vector<std::u16string>{Id(a), Id(b), Id(c)}));
    EXPECT_EQ(view.PickedIndex(), -1);

    // Choice 3: the "info3" values, with tick labels and no X title.
    template_->SetXAxis(3);
    Load(view);
    // The texts of field 3 are turned into numbers, so "20.5" is plotted at 20.5 and the points
    // need not be evenly spaced.
    EXPECT_EQ(Series(view, 0, true), (std::vector<double>{10, 20.5, 30}));
    EXPECT_EQ(view.Chart().XAxisLabel(), u"");
    EXPECT_TRUE(view.Chart().XTickLabelsShown());
}

TEST_F(TrendLoaderTest, NoElementsGiveNoSeriesNoTestsGiveNoDataAndFiftyOneElementsPlotTheFirstFifty) {
    StoreTest(lot_.c_str(), u"1", {{u"Fe", 70.0}}, 5);
    CTrendingView view;
    // One test passes the filter, yet without elements there is nothing to plot: no series and no
    // Y title.
    SetElements({});
    Load(view);
    EXPECT_TRUE(Series(view, 0, false).empty());
    EXPECT_EQ(view.Chart().YAxisLabel(), u"");

    std::vector<std::u16string> many;
    // Starting at 27, just past iron at 26, keeps out the only element with a stored level. The
    // list runs from 27 to 77, which makes 51 symbols.
    for (int z = 27; many.size() < 51; ++z) many.push_back(ElementSymbol(z, true, false));
    SetElements(many);
    Load(view);
    for (int j = 0; j < GraphObj::kMaxSeries; ++j) {
        const std::vector<double> levels = Series(view, j, false);
        // One test was stored, so a series has one point even when its level is absent; that point
        // is NaN. Labels must match by index, which shows that what does not fit is dropped from
        // the end of the list.
        ASSERT_EQ(levels.size(), 1u) << j;
        EXPECT_TRUE(std::isnan(levels[0])) << j;
        EXPECT_EQ(view.Chart().GetSeriesLabel(j), many[static_cast<std::size_t>(j)]) << j;
    }

    // A new value set replaces the lot condition with one that no stored test meets. Unlike the
    // empty template above, this sets the no-data state.
    auto none = QelPtr<QelNamedValueSet>::Adopt(static_cast<QelNamedValueSet*>(Create(kQelNamedValueSetId)));
    none->Add(u"Info1", plat::Variant::FromString(u"нет такой партии"));
    filter_->SetValues(none.Get());
    Load(view);
    EXPECT_TRUE(view.IsNoData());
    EXPECT_TRUE(Series(view, 0, false).empty());
}

TEST_F(TrendLoaderTest, AViewThatGoesWhileItsLoadRunsStopsAndWaitsForIt) {
    // Forty results with fifty elements make the load long enough for the view to be destroyed
    // while it may still be running.
    for (int i = 0; i < 40; ++i) StoreTest(lot_.c_str(), u"1", {{u"Fe", 70.0 + i}}, 10 + i);
    std::vector<std::u16string> many;
    for (int z = 12; many.size() < 50; ++z) many.push_back(ElementSymbol(z, true, false));
    SetElements(many);
    // How far the worker has come when the view goes differs from run to run, so the same steps
    // are repeated.
    for (int round = 0; round < 3; ++round) {
        auto view = std::make_unique<CTrendingView>();
        view->SetSystem(standin::System());
        view->SetTrendSource(filter_.Get());
        view->StartTrendLoader();
        EXPECT_TRUE(view->IsWaiting());
        // A second request while the first runs is ignored.
        view->StartTrendLoader();
        QCoreApplication::processEvents();
        // No WaitForLoader comes before this: the destructor itself has to deal with the running
        // load. The pump after it handles events the load may have left behind, now that the view
        // is gone.
        view.reset();
        QCoreApplication::processEvents();
    }
}

TEST_F(TrendLoaderTest, LevelsOfModesInPercentAndInPpmArePlottedInTheFirstOnesUnitNamedOnTheAxis) {
    // An alloy in percent, then a soil whose levels are kept in PPM.
    standin::Store(5, standin::At(20, 9, 1), {{u"Fe", 70.0}}, kResultStatusOk, lot_.c_str());
    standin::Store(7, standin::At(20, 9, 2), {{u"Fe", 12000.0}}, kResultStatusOk, lot_.c_str());
    SetElements({u"Fe"});
    template_->SetXAxis(0);
    CTrendingView view;
    // The view needs the modes to know their units. The other tests do not set them, and there the
    // axis title is the bare "Fe".
    view.SetModes(GetModeManager(true));
    Load(view);
    const std::vector<double> fe = Series(view, 0, false);
    ASSERT_EQ(fe.size(), 2u);
    EXPECT_DOUBLE_EQ(fe[0], 70.0);
    // One percent is 10000 PPM, so 12000 / 10000 = 1.2.
    EXPECT_DOUBLE_EQ(fe[1], 1.2) << "12000 PPM is 1.2 %";
    EXPECT_EQ(view.Chart().YAxisLabel(), u"Fe, %");
}
