// The row builder as the results view gets it: created through the factory by its ID, a new
// builder for each call.
#include "ElementListObject.h"
#include "TestContext.h"
#include "framework/FactoryClient.h"
#include "interfaces/QelResultRowBuilder.h"

// Two factory calls with the same ID must give two distinct objects, and one of them then turns a
// two-row element list into a row list of the same length. The null second argument and the three
// null grades show that building rows needs neither.
TEST(ResultRowBuilderFactory, EachCreateIsANewBuilderThatBuildsRows) {
    QelObject* first = nullptr;
    QelObject* second = nullptr;
    ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelResultRowBuilderId, &first)));
    ASSERT_TRUE(plat::Succeeded(QelCreateObjectClient(kQelResultRowBuilderId, &second)));
    // Adopt takes over the reference the factory handed out. The unchecked downcast relies on the
    // ID alone to fix the object's type.
    auto a = QelPtr<QelResultRowBuilder>::Adopt(static_cast<QelResultRowBuilder*>(first));
    auto b = QelPtr<QelResultRowBuilder>::Adopt(static_cast<QelResultRowBuilder*>(second));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_TRUE(plat::EqualsNoCase(a->GetID(), kQelResultRowBuilderId));

    ElementResultRow row{};
    row.symbol[0] = u'F';
    row.symbol[1] = u'e';
    row.concentration = 71.5;
    auto list = QelPtr<QelElementList>::Adopt(new ElementListObject({row, row}, {}));
    GradeResult* grades[3] = {};
    QelPtr<QelResultRowList> rows;
    ASSERT_EQ(plat::S_OK, a->BuildRows(list.Get(), nullptr, grades, rows.Out()));
    int count = 0;
    ASSERT_EQ(plat::S_OK, rows->GetCount(&count));
    EXPECT_EQ(2, count);
}
