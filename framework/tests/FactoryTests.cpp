// The factory client and the object factory: creators, singletons, the no-create suffix, the 49
// significant characters, modules that stay loaded and the one-time load of service modules.
#include "TestSupport.h"
#include "modules/TestIds.h"

#include "framework/FactoryClient.h"
#include "framework/TrivialBaseImpl.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks class registration and object creation through the factory client, and in one test
// through a second factory loaded from a copied file. Creators count their runs and tag their
// objects, so a test can tell which creator ran and how often. Object identity decides the rest:
// creates of a plain class give different pointers, creates of a singleton the same one.
// Registrations and counters last beyond a single test, so tests that register successfully take a
// new ID and compare counters with their earlier value.
const std::u16string kSuffix = kQelNoCreateSuffix;

// Release only counts down and never deletes. That keeps the count readable after any release, and
// it means plain objects must be deleted by the test that created them.
class CountedObject : public TrivialBaseImpl<QelObject> {
public:
    explicit CountedObject(int tag) : tag(tag) {}
    plat::ULONG AddRef() override { return static_cast<plat::ULONG>(++references); }
    plat::ULONG Release() override { return static_cast<plat::ULONG>(--references); }
    // Positive when it comes from the running count of CreatePlain or CreateSingleton, -1 from
    // CreateOther.
    int tag;
    // Starts at 1, the reference the creator hands over.
    std::atomic<int> references{1};
};

std::atomic<int> g_plainCreations{0};
std::atomic<int> g_singletonCreations{0};

plat::HRESULT CreatePlain(QelObject** out) {
    *out = new CountedObject(++g_plainCreations);
    return plat::S_OK;
}
plat::HRESULT CreateOther(QelObject** out) {
    *out = new CountedObject(-1);
    return plat::S_OK;
}
plat::HRESULT CreateSingleton(QelObject** out) {
    *out = new CountedObject(++g_singletonCreations);
    return plat::S_OK;
}
// Reports success without an object, a contradiction the factory has to turn into a failure.
plat::HRESULT CreateNothing(QelObject** out) {
    *out = nullptr;
    return plat::S_OK;
}

QelObject* Create(const std::u16string& id, plat::HRESULT* result = nullptr) {
    QelObject* out = nullptr;
    const plat::HRESULT hr = QelCreateObjectClient(id.c_str(), &out, nullptr);
    if (result)
        *result = hr;
    return out;
}

// A fresh braced ID of exactly 38 characters per call, so that repeated runs register anew.
std::u16string FreshId(const char* tag) {
    static std::atomic<int> serial{0};
    char text[64];
    // 25 fixed characters, six of the tag (padded or cut by %6.6s), six digits and the closing
    // brace make 38. The first call with "PLAIN_" ends in "PLAIN_000001}". The length holds up to
    // serial 999999.
    std::snprintf(text, sizeof(text), "{A1B2C3D4-0000-4000-8000-%6.6s%06d}", tag, ++serial);
    return plat::FromUtf8(text);
}

std::string ModulePath(const char* file) { return std::string(FW_TEST_MODULE_DIR) + "/" + file; }

TEST(FactoryClient, RefusesMissingOutAndMissingExport) {
    EXPECT_EQ(QelCreateObjectClient(u"{X}", nullptr, nullptr), plat::E_INVALIDARG);

    plat::HMODULE noExports = plat::GetModuleHandle(u"QuelvaComponent.qvl");
    ASSERT_NE(noExports, nullptr);
    // Any non-null value will do: it shows that the failing call itself clears the pointer. It is
    // set again before the second call for the same reason.
    QelObject* out = reinterpret_cast<QelObject*>(&out);
    EXPECT_EQ(framework::CreateObjectThrough(noExports, u"{X}", &out, nullptr), plat::E_FAIL);
    EXPECT_EQ(out, nullptr);
    out = reinterpret_cast<QelObject*>(&out);
    EXPECT_EQ(framework::CreateObjectThrough(nullptr, u"{X}", &out, nullptr), plat::E_FAIL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(framework::RegisterInterfaceThrough(noExports, u"{X}", 1, &CreatePlain), plat::E_FAIL);
}

TEST(FactoryClient, FindsTheFactoryInTheProgramFolder) {
    plat::HMODULE factory = GetFactoryModule();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, GetFactoryModule());
    EXPECT_EQ(plat::GetModuleFileName(factory), plat::ProgramFolder() + u"/QuelvaFactory.qvl");
}

// FreshId gives 38 characters and the padding adds 11, which makes exactly 49.
TEST(ObjectFactory, PlainClassesAndTheSignificantCharacters) {
    // 49 characters: the longest ID that counts as a whole.
    const std::u16string id = FreshId("PLAIN_") + u"-padding-xy";
    ASSERT_EQ(id.size(), 49u);
    ASSERT_EQ(QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator, &CreatePlain), plat::S_OK);
    // S_FALSE is a success code, so the exact value has to be compared; Succeeded would not tell
    // the two registrations apart.
    EXPECT_EQ(QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator, &CreateOther), plat::S_FALSE)
        << "a second registration leaves the first";

    // The second row matches because only its first 49 characters count, while the third is one
    // short and names another class. In the fourth the suffix starts after character 49, so it has
    // to be recognised before the text is cut; cutting first would leave the registered ID and
    // create an object.
    struct Case {
        std::u16string text;
        bool created;
    } cases[] = {
        {id, true},
        {id + u"EXTRA-CHARACTERS-BEYOND-49", true},
        {id.substr(0, 48), false},
        {id + kSuffix, false},  // a plain class is no singleton: nothing to look up
        {u"{FFFFFFFF-0000-0000-0000-00000000NONE}", false},
    };
    for (const Case& c : cases) {
        plat::HRESULT hr = 0;
        QelObject* object = Create(c.text, &hr);
        EXPECT_EQ(object != nullptr, c.created) << plat::ToUtf8(c.text);
        EXPECT_EQ(plat::Succeeded(hr), c.created) << plat::ToUtf8(c.text);
        if (object) {
            // An object from CreateOther would carry -1 here.
            EXPECT_GT(static_cast<CountedObject*>(object)->tag, 0) << "the first creator stays";
            delete static_cast<CountedObject*>(object);
        }
    }

    // Both objects are alive during the comparison, so equal addresses could not come from reused
    // memory.
    QelObject* first = Create(id);
    QelObject* second = Create(id);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second) << "each create of a plain class makes a new object";
    delete static_cast<CountedObject*>(first);
    delete static_cast<CountedObject*>(second);
}

// Failure codes are negative, so these checks ask for a failure without fixing which one.
TEST(ObjectFactory, RegistrationRefusesBadArguments) {
    EXPECT_LT(QelRegisterInterfaceClient(nullptr, kQelRegisterCreator, &CreatePlain), 0);
    EXPECT_LT(QelRegisterInterfaceClient(u"{B}", kQelRegisterCreator, nullptr), 0);
    EXPECT_LT(QelRegisterInterfaceClient(u"", kQelRegisterCreator, &CreatePlain), 0);
    QelObject* out = nullptr;
    EXPECT_LT(QelCreateObjectClient(nullptr, &out, nullptr), 0);
    EXPECT_EQ(out, nullptr);
}

TEST(ObjectFactory, CreatorWithoutObjectIsAFailure) {
    const std::u16string id = FreshId("EMPTY_");
    QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator, &CreateNothing);
    plat::HRESULT hr = 0;
    EXPECT_EQ(Create(id, &hr), nullptr);
    // The creator itself returned S_OK, so this failure has to come from the factory.
    EXPECT_LT(hr, 0);
}

TEST(ObjectFactory, SingletonsAreSharedAndOnlyLookedUpWithTheSuffix) {
    const std::u16string id = FreshId("SINGLE");
    // The counter runs on across tests and repeated runs, so only its growth is compared.
    const int before = g_singletonCreations.load();
    ASSERT_EQ(QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator | kQelRegisterSingleton, &CreateSingleton),
              plat::S_OK);

    plat::HRESULT hr = 0;
    // Looked up before the first create, when there is nothing to find: the lookup must fail
    // without running the creator.
    EXPECT_EQ(Create(id + kSuffix, &hr), nullptr) << "never created by a lookup";
    EXPECT_LT(hr, 0);
    EXPECT_EQ(g_singletonCreations.load(), before);

    QelObject* first = Create(id);
    QelObject* second = Create(id);
    QelObject* looked = Create(id + kSuffix);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, looked);
    EXPECT_EQ(g_singletonCreations.load(), before + 1);
    // The factory's own reference plus one for each of the three callers.
    EXPECT_EQ(static_cast<CountedObject*>(first)->references.load(), 4);
    // Gives back the three callers' references; 4 - 3 leaves the factory's own.
    first->Release();
    second->Release();
    looked->Release();
}

TEST(ObjectFactory, ConcurrentFirstCreatesOfASingletonMakeOneObject) {
    const std::u16string id = FreshId("RACED_");
    // Static because a lambda can become a plain creator pointer only if it captures nothing. A
    // static is initialised just once, hence the separate reset for repeated runs.
    static std::atomic<int> creations;
    creations = 0;
    QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator | kQelRegisterSingleton, [](QelObject** out) {
        ++creations;
        *out = new CountedObject(0);
        return plat::S_OK;
    });
    std::vector<QelObject*> results(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element and the vector is not resized meanwhile, so the results
    // need no lock; they are read after the joins.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = Create(id); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(creations.load(), 1);
    for (QelObject* r : results)
        EXPECT_EQ(r, results[0]);
}

TEST(ObjectFactory, ASingletonCreatorAskingForItselfFailsInsteadOfWaiting) {
    static std::u16string id;
    static plat::HRESULT inner;
    id = FreshId("SELF__");
    inner = 0;
    QelRegisterInterfaceClient(id.c_str(), kQelRegisterCreator | kQelRegisterSingleton, [](QelObject** out) {
        QelObject* self = nullptr;
        // Asks for the singleton while this very creator is making it. Waiting for the creation to
        // finish would block the thread on itself, so the nested call must fail, while the outer
        // create still succeeds and later creates return its object.
        inner = QelCreateObjectClient(id.c_str(), &self, nullptr);
        *out = new CountedObject(0);
        return plat::S_OK;
    });
    QelObject* object = Create(id);
    EXPECT_NE(object, nullptr);
    EXPECT_LT(inner, 0);
    EXPECT_EQ(Create(id), object);
}

TEST(ObjectFactory, ModuleWithRegisteredClassesStaysLoaded) {
    const std::u16string path = plat::FromUtf8(ModulePath("FwPinnedClasses.qvl"));
    plat::HMODULE module = plat::LoadLibrary(path.c_str());
    ASSERT_NE(module, nullptr) << plat::ToUtf8(plat::LastModuleError());
    EXPECT_TRUE(plat::FreeLibrary(module));
    // GetModuleHandle takes no reference of its own, so a handle found after FreeLibrary means
    // something else keeps the module loaded.
    EXPECT_NE(plat::GetModuleHandle(path.c_str()), nullptr) << "its creator is still in the factory";

    // Runs the creator inside that module, which would be a call into unmapped code had it been
    // unloaded.
    QelObject* object = Create(kPinnedClassId);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(std::u16string(object->GetID()), kPinnedClassId);
    object->Release();
}

// A private copy of the factory beside the test service module, so the load of "*.qsm" files is
// seen without touching the program folder.
TEST(ObjectFactory, LoadsServiceModulesBesideItOnceWhenAnIdIsUnknown) {
    namespace fs = std::filesystem;
    // A folder per run: the factory copy of an earlier run stays loaded.
    static int run = 0;
    const fs::path folder = fs::path(fwtest::ScratchFolder()) / std::to_string(++run);
    fs::create_directories(folder);
    fs::copy_file(plat::ToUtf8(plat::ProgramFolder()) + "/QuelvaFactory.qvl", folder / "QuelvaFactory.qvl");
    fs::copy_file(ModulePath("FwTestService.qsm"), folder / "FwTestService.qsm");
    const std::u16string factoryPath = plat::FromUtf8((folder / "QuelvaFactory.qvl").string());
    const std::u16string servicePath = plat::FromUtf8((folder / "FwTestService.qsm").string());

    plat::HMODULE factory = plat::LoadLibrary(factoryPath.c_str());
    ASSERT_NE(factory, nullptr) << plat::ToUtf8(plat::LastModuleError());
    // A different path gives a separate module with its own state, so the IDs and loads of the
    // program's factory do not affect this test.
    ASSERT_NE(factory, GetFactoryModule());
    // Taken from the copy directly, because the client functions go to the factory in the program
    // folder.
    auto create = reinterpret_cast<QelCreateObjectFunction>(plat::GetProcAddress(factory, "QelCreateObject"));
    ASSERT_NE(create, nullptr);

    QelObject* object = nullptr;
    EXPECT_LT(create((std::u16string(kTestServiceId) + kSuffix).c_str(), &object, nullptr), 0);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(plat::GetModuleHandle(servicePath.c_str()), nullptr) << "a lookup loads nothing";

    std::vector<QelObject*> results(6, nullptr);
    std::vector<std::thread> threads;
    // All six ask for an ID the copy does not know yet. Only one load and one creation may result,
    // and every caller must still get the object, including those that arrive while the load is
    // running.
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { create(kTestServiceId, &results[i], nullptr); });
    for (auto& t : threads)
        t.join();

    plat::HMODULE service = plat::GetModuleHandle(servicePath.c_str());
    ASSERT_NE(service, nullptr);
    auto registered = reinterpret_cast<bool (*)()>(plat::GetProcAddress(service, "FwTestServiceRegistered"));
    auto creations = reinterpret_cast<int (*)()>(plat::GetProcAddress(service, "FwTestServiceCreations"));
    ASSERT_TRUE(registered && creations);
    EXPECT_TRUE(registered()) << "registered while loading, and its own create did not wait for its load";
    EXPECT_EQ(creations(), 1);
    for (QelObject* r : results) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r, results[0]);
    }

    // The service module is loaded by now, and an ID it does not register still fails.
    EXPECT_LT(create(u"{FFFFFFFF-0000-0000-0000-0000000AGAIN}", &object, nullptr), 0) << "no second load";
    // Gives back the reference from LoadLibrary above; the copy has to stay loaded even so.
    plat::FreeLibrary(factory);
    EXPECT_NE(plat::GetModuleHandle(factoryPath.c_str()), nullptr) << "the factory never unloads";
}

} // namespace
