// The framework module: its nine classes created by ID through the factory, and GetQuelva.
#include "framework/FactoryClient.h"
#include "framework/Quelva.h"
#include "framework/QuelvaModule.h"
#include "framework/QuelvaThread.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the loaded framework module from outside, through the two ways of getting an object: the
// factory client with a class ID, and the module's exported GetQuelva function. A table holds the
// expected ID, class name and version of each class, and one test creates every row and compares
// the object with it. The module is loaded before anything is created. The tests own the objects
// they receive and give them back with Delete.
struct RegisteredClass {
    const char16_t* id;
    const char16_t* className;
    VersionRecord version;
};

// Versions are compared as a whole, so a version changed in the module must be changed here too.
const RegisteredClass kClasses[] = {
    {u"{4250308B-E669-467c-B5E0-506116405E38}", u"QuelvaComponent", VersionRecord::Of(1, 0, 0, 16, 3, 2006)},
    {u"{5039AF55-9D1D-47f0-AFA0-A62FDC4924E0}", u"QuelvaThread", VersionRecord::Of(1, 0, 0, 24, 3, 2006)},
    {u"{3F86C34A-F77B-45f6-B819-44CD6FAC1B8C}", u"QuelvaStateMachine", VersionRecord::Of(1, 0, 0, 27, 4, 2006)},
    {u"{F0CFE666-4929-4189-9D11-1AC9EE3C1EA0}", u"CEventInterface", VersionRecord::Of(1, 0, 0, 28, 3, 2006)},
    {u"{CBAA26B7-56F5-41e9-958C-4B9F2501E206}", u"CEventConduit", VersionRecord::Of(1, 0, 0, 18, 4, 2006)},
    {u"{6BC60DD1-C7FC-4d3b-8CC5-8C18F906A72E}", u"CMemoryInterface", VersionRecord::Of(1, 0, 0, 5, 4, 2006)},
    {u"{3DE8C235-26F6-409b-BE4A-6176EA3AEB6E}", u"CMemoryConduit", VersionRecord::Of(1, 0, 0, 28, 4, 2006)},
    {u"{D74DBDB7-6CD9-4ec4-BB40-9D34C25A81D4}", u"CDataInterface", VersionRecord::Of(1, 0, 0, 10, 4, 2006)},
    {u"{861DCBC5-6ACD-43b7-848F-B811235300CF}", u"CDataConduit", VersionRecord::Of(1, 0, 0, 10, 4, 2006)},
};

// Every class of the module is a thread object.
CQuelvaThread* AsThread(QelObject* object) { return static_cast<CQuelvaThread*>(object); }

// Creates two objects per class, since a class registered as a singleton would hand out the same
// pointer twice.
TEST(FrameworkModule, CreatesEachOfItsNineClassesById) {
    plat::HMODULE module = plat::LoadLibrary(u"QuelvaComponent.qvl");
    ASSERT_NE(module, nullptr) << plat::ToUtf8(plat::LastModuleError());
    for (const RegisteredClass& c : kClasses) {
        SCOPED_TRACE(plat::ToUtf8(c.className));
        QelObject* first = nullptr;
        QelObject* second = nullptr;
        // Results follow the HRESULT convention: negative is failure, zero and above success.
        ASSERT_GE(QelCreateObjectClient(c.id, &first, nullptr), 0);
        ASSERT_GE(QelCreateObjectClient(c.id, &second, nullptr), 0);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first, second);

        auto* object = AsThread(first);
        EXPECT_TRUE(object->IsID(c.id));
        EXPECT_EQ(std::u16string(object->GetClassName()), c.className);
        EXPECT_TRUE(object->IsName(c.id)) << "no instance name: the name is the ID";
        VersionRecord v;
        object->GetVersion(v);
        EXPECT_EQ(v, c.version);
        EXPECT_FALSE(object->IsRunning()) << "handed out unstarted";
        object->Delete();
        AsThread(second)->Delete();
    }
    // Starts as null, so the check after the refused create shows that no object was handed out.
    QelObject* base = nullptr;
    EXPECT_LT(QelCreateObjectClient(CQuelva::kId, &base, nullptr), 0) << "the abstract base is not registered";
    EXPECT_EQ(base, nullptr);
}

TEST(FrameworkModule, GetQuelvaExport) {
    plat::HMODULE module = plat::LoadLibrary(u"QuelvaComponent.qvl");
    ASSERT_NE(module, nullptr);
    // The export is found by its plain name and cast; nothing checks the signature, so
    // GetQuelvaFunction must match the module's definition.
    auto getQuelva = reinterpret_cast<GetQuelvaFunction>(plat::GetProcAddress(module, "GetQuelva"));
    ASSERT_NE(getQuelva, nullptr);

    // 77 is a preset that no call here is expected to return; reading 0 afterwards proves that the
    // function wrote the status.
    plat::HRESULT status = 77;
    EXPECT_EQ(getQuelva(nullptr, nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status, 0);

    status = 77;
    QelObject* object = getQuelva(CQuelvaThread::kId, nullptr, nullptr, &status);
    EXPECT_EQ(status, 0);
    ASSERT_NE(object, nullptr);
    auto* thread = AsThread(object);
    EXPECT_EQ(std::u16string(thread->GetClassName()), u"QuelvaThread");
    EXPECT_TRUE(thread->IsName(CQuelvaThread::kId));
    EXPECT_FALSE(thread->IsRunning());
    thread->Delete();

    status = 77;
    // An unknown ID gives null together with status 0, so a caller has to test the pointer and not
    // the status.
    EXPECT_EQ(getQuelva(u"{00000000-0000-0000-0000-000000000BAD}", nullptr, nullptr, &status), nullptr);
    EXPECT_EQ(status, 0) << "the factory's code is not passed on";
    // The status pointer is optional; a null one must not keep the object from being created.
    QelObject* withoutStatus = getQuelva(CQuelvaThread::kId, nullptr, nullptr, nullptr);
    ASSERT_NE(withoutStatus, nullptr);
    AsThread(withoutStatus)->Delete();
}

} // namespace
