// The main dialog's averaging helper with the module's provider installed: history selection and
// live averaging land in the result-groups service's active selection and store a real average.
#include "StandIn.h"
#include "results/ActiveSelectionAverageSet.h"
#include "results/ResultGroupEditor.h"
#include "shell/CheckboxAdapter.h"
#include "shell/LiveAverageHelper.h"

TEST(MainDialogAveraging, SelectionAndLiveAveragingUseTheActiveSelection) {
    standin::EmptyResults();
    GetModeManager(true)->SetCurrentMode(5, 0);
    InstallActiveSelectionProvider([] { return GetSystem(true); });
    QelPtr<QelResultGroups> groups;
    ASSERT_GE(standin::System()->GetResultGroups(groups.Out()), 0);
    groups->NewActiveSelection();
    const int a = standin::Store(5, standin::At(21, 9), {{u"Fe", 60.0}});
    const int b = standin::Store(5, standin::At(21, 10), {{u"Fe", 64.0}});
    auto ra = standin::NewResult(), rb = standin::NewResult();
    ASSERT_GE(standin::System()->LoadResult(a, ra.Get()), 0);
    ASSERT_GE(standin::System()->LoadResult(b, rb.Get()), 0);

    // History: the select toggle marks stored results; the group dialog's editor shows them.
    CLiveAverageHelper helper;
    CK73ButtonAdapter button;
    button.UpdateFromButton();
    helper.ToggleResultSelection(button, ra.Get());
    EXPECT_TRUE(button.IsChecked());
    helper.ToggleResultSelection(button, rb.Get());
    ResultGroupEditor editor(standin::System(), GetModeManager(true));
    ItemLines list;
    ASSERT_TRUE(editor.ShowActiveSelection(list));
    EXPECT_EQ(list.Ids(), (std::vector<int>{a, b}));
    helper.ToggleResultSelection(button, ra.Get());
    EXPECT_FALSE(button.IsChecked());
    editor.ShowActiveSelection(list);
    EXPECT_EQ(list.Ids(), std::vector<int>{b});

    // Live: two required results end in a stored average of them.
    helper.StartLiveAverage(2);
    EXPECT_TRUE(helper.AddResult(ra.Get()));
    EXPECT_TRUE(helper.AddResult(rb.Get()));
    EXPECT_FALSE(helper.IsLiveAverageOn());
    QelPtr<QelRecordSet> rows;
    ASSERT_TRUE(standin::System()->QueryDatabase(
        1, u"SELECT ID, DisplayName, SourceGroupID FROM AnalysisResults WHERE SourceGroupID >= 0", rows.Out()));
    ASSERT_EQ(rows->GetRowCount(), 1);
    plat::Variant id, name;
    rows->GetCell(0, u"ID", &id);
    rows->GetCell(0, u"DisplayName", &name);
    EXPECT_NE(std::u16string(name.bstrVal).find(u"Avg"), std::u16string::npos);
    auto average = standin::NewResult();
    ASSERT_GE(standin::System()->LoadResult(id.lVal, average.Get()), 0);
    QelPtr<QelElementList> elements;
    ASSERT_GE(average->GetElementList(elements.Out()), 0);
    ASSERT_EQ(elements->GetRowCount(), 1);
    EXPECT_DOUBLE_EQ(elements->GetRows()[0].concentration, 62.0);
}
