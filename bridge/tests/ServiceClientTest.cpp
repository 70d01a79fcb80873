// The bridge's framework objects, trace lines, timing scopes and error reports.
#include "bridge/CountedBaseImpl.h"
#include "bridge/NamedTimingScope.h"
#include "bridge/ServiceClient.h"
#include "bridge/TimingScope.h"
#include "common/ServiceAccess.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelLogger.h"
#include "platform/Text.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// Trace and LogTimedLine both write to lines, so a test sees them in the order they came; markers
// are kept apart.
class FakeLogger final : public CountedBaseImpl<QelLogger> {
public:
    std::set<std::pair<std::u16string, int>> enabled;
    std::vector<std::u16string> lines;
    std::vector<std::u16string> markers;

    // Matches the exact pair of name and level: enabling USBPort at 4 does not enable it at 2.
    bool IsTraceEnabled(const char16_t* name, int level) override { return enabled.count({name, level}) != 0; }
    plat::HRESULT Trace(const char16_t* format, std::va_list args) override {
        // Formats at once, because the argument list is valid only during this call.
        lines.push_back(plat::FormatV(format, args));
        return plat::S_OK;
    }
    plat::HRESULT LogTimedLine(const char16_t* text) override {
        lines.emplace_back(text);
        return plat::S_OK;
    }
    plat::HRESULT LogMarker(const char16_t* text) override {
        markers.emplace_back(text);
        return plat::S_OK;
    }
    plat::HRESULT ReloadTraceSettings() override { return plat::S_OK; }
};

// Installs a logger for the test's span; the test holds the first reference.
class LoggerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logger = new FakeLogger;
        // A new object starts with a count of 0, so this makes the test's reference the first one.
        logger->AddRef();
        common::SetExistingLoggerSource([this]() -> QelLogger* {
            if (!present) {
                return nullptr;
            }
            // Adds a reference for each caller, which the caller has to release; TearDown checks
            // that all were given back.
            logger->AddRef();
            return logger;
        });
    }
    void TearDown() override {
        // Removes the source first, since it captures this fixture and hands out the logger that
        // is released below.
        common::SetExistingLoggerSource({});
        EXPECT_EQ(logger->ReservedOperation1(), 1) << "a trace operation kept a reference";
        logger->Release();
    }
    FakeLogger* logger = nullptr;
    bool present = true;
};

// Records what it sees of its own count while it is destroyed.
class Probe final : public CountedBaseImpl<> {
public:
    explicit Probe(int& destroyed, plat::LONG& countSeen) : destroyed_(destroyed), countSeen_(countSeen) {}
    ~Probe() override {
        countSeen_ = ReservedOperation1();
        // An object may be referenced and released again while it is being destroyed. The pair
        // must not bring the count back to zero, or Release would delete the object a second time.
        AddRef();
        Release();  // must not destroy a second time
        ++destroyed_;
    }

private:
    // Both references point to the test's own variables, so the results can still be read once the
    // object is gone.
    int& destroyed_;
    plat::LONG& countSeen_;
};

} // namespace

TEST(CountedBaseImpl, LastReleaseDestroysOnceAndMarksTheCount) {
    int destroyed = 0;
    plat::LONG seen = 0;
    auto* probe = new Probe(destroyed, seen);
    EXPECT_EQ(probe->AddRef(), 1u);
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->ReservedOperation1(), 2);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    // As a signed number this is -1073741823. The AddRef and Release in the destructor move it to
    // 0xC0000002 and back, far from the zero that triggers destruction.
    EXPECT_EQ(static_cast<plat::ULONG>(seen), 0xC0000001u);
}

TEST(CountedBaseImpl, RootOperationsAtThisLevel) {
    int destroyed = 0;
    plat::LONG seen = 0;
    auto* probe = new Probe(destroyed, seen);
    probe->AddRef();
    // A recognisable value that is never dereferenced; it shows that a refused interface leaves
    // the output pointer untouched.
    void* out = reinterpret_cast<void*>(0x1234);
    const plat::IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(probe->QueryInterface(other, &out), plat::E_NOINTERFACE);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(probe->QueryInterface(kIidIUnknown, &out), plat::S_OK);
    EXPECT_EQ(out, static_cast<plat::IUnknown*>(probe));
    // The successful query added a reference of its own, which the next line gives back.
    EXPECT_EQ(probe->ReservedOperation1(), 2);
    probe->Release();
    plat::BSTR id = reinterpret_cast<plat::BSTR>(0x1);
    EXPECT_EQ(probe->GetIDString(&id), plat::S_OK);
    ASSERT_NE(id, nullptr);
    // The identifier is an empty but allocated string, not null, and the caller has to free it.
    EXPECT_EQ(plat::SysStringLen(id), 0u);
    plat::SysFreeString(id);
    EXPECT_EQ(probe->Initialize(7), 0);
    EXPECT_EQ(probe->ReservedOperation2(), -1);
    probe->Release();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(LoggerFixture, TraceLinesGoOutOnlyOnAnEnabledSwitch) {
    logger->enabled.insert({u"USBPort", 4});
    TraceSwitch on(u"USBPort", 4);
    // Same category as the enabled switch but another level, so only the level can keep its line
    // out.
    TraceSwitch off(u"USBPort", 2);
    handheld::LogTraceLine(on, u"Sending command: Module Write Word", -1, 0);
    handheld::LogTraceLine(off, u"Calling WriteFile", -1, 0);
    handheld::LogTraceMarker(on, u"End log", 1);
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0], u"USBPort: Sending command: Module Write Word");
    ASSERT_EQ(logger->markers.size(), 1u);
    EXPECT_EQ(logger->markers[0], u"USBPort: End log 1");
}

TEST_F(LoggerFixture, WithoutALoggerNothingIsWrittenAndTheSwitchAsksAgain) {
    present = false;
    logger->enabled.insert({u"Port", 1});
    TraceSwitch port(u"Port", 1);
    EXPECT_FALSE(port.IsEnabled());
    handheld::LogTraceLine(port, u"lost", -1, 0);
    present = true;
    // The earlier answer was given without a logger and must not be remembered. If it were, this
    // switch would stay off for good.
    EXPECT_TRUE(port.IsEnabled());
    handheld::LogTraceLine(port, u"kept", -1, 0);
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0], u"Port: kept");
}

TEST_F(LoggerFixture, TimingScopeWritesBeginAndElapsedEnd) {
    logger->enabled.insert({u"USBPort", 2});
    TraceSwitch usb(u"USBPort", 2);
    {
        // The block around the scope makes its destructor run, and so write the end line, before
        // the checks.
        handheld::TimingScope scope(usb, u"Begin scope: CXRFUSBPort::WritePipe", u"End scope: CXRFUSBPort::WritePipe",
                                    true);
    }
    ASSERT_EQ(logger->lines.size(), 2u);
    EXPECT_EQ(logger->lines[0], u"USBPort: Begin scope: CXRFUSBPort::WritePipe");
    // Compares only up to the opening bracket, because the elapsed time after it varies.
    EXPECT_EQ(logger->lines[1].rfind(u"USBPort: End scope: CXRFUSBPort::WritePipe (", 0), 0u) << plat::ToUtf8(logger->lines[1]);
    EXPECT_EQ(logger->markers, std::vector<std::u16string>{u"USBPort: End log 1"});
}

TEST_F(LoggerFixture, TimingScopeOpenedWhileOffStaysSilent) {
    present = false;
    logger->enabled.insert({u"Camera", 4});
    TraceSwitch camera(u"Camera", 4);
    {
        // Opened while there is no logger, and closed when the switch is on. It still writes
        // nothing, so an end line cannot appear without its begin line.
        handheld::TimingScope scope(camera, u"Begin scope: X", u"End scope: X");
        present = true;
        EXPECT_TRUE(camera.IsEnabled());
    }
    EXPECT_TRUE(logger->lines.empty());
}

TEST_F(LoggerFixture, NamedScopesIndentOneBlankPerLevel) {
    logger->enabled.insert({u"Camera", 4});
    TraceSwitch camera(u"Camera", 4);
    {
        handheld::NamedTimingScope outer(camera, u"InitializingCamera");
        // Destroyed before outer, since locals go in reverse order. The four lines are therefore
        // outer begin, inner begin, inner end and outer end.
        handheld::NamedTimingScope inner(camera, u"Inner");
    }
    ASSERT_EQ(logger->lines.size(), 4u);
    // Cuts off everything up to "]:", which holds the varying tick, so that the blanks after it
    // can be counted.
    auto afterTick = [](const std::u16string& line) { return line.substr(line.find(u"]:") + 2); };
    EXPECT_EQ(afterTick(logger->lines[0]), u" begin timing for InitializingCamera\n");
    EXPECT_EQ(afterTick(logger->lines[1]), u"  begin timing for Inner\n");
    EXPECT_EQ(afterTick(logger->lines[2]).rfind(u"  ", 0), 0u);
    EXPECT_NE(logger->lines[2].find(u"ms spent in Inner"), std::u16string::npos);
    const std::u16string outerEnd = afterTick(logger->lines[3]);
    // One blank followed directly by a digit: the end line is back at the outer level and starts
    // with the elapsed time.
    EXPECT_TRUE(outerEnd.size() > 1 && outerEnd[0] == u' ' && outerEnd[1] >= u'0' && outerEnd[1] <= u'9');
    EXPECT_EQ(handheld::NamedTimingScope::Depth(), 0);
    // Indentation stops growing at 48 blanks, however deep the nesting.
    EXPECT_EQ(handheld::NamedTimingScope::Indentation(60).size(), 48u);
    EXPECT_EQ(handheld::NamedTimingScope::Indentation(1), u" ");
}

TEST(ServiceClient, TheBridgesSwitchTable) {
    const std::pair<const char16_t*, int> declared[] = {
        {u"BinaryFile", 1}, {u"Camera", 4}, {u"CameraLeak", 2}, {u"TriggerTest", 2}, {u"Port", 1},
        {u"XRFPort", 4}, {u"XRFUSBPort", 1}, {u"USBPort", 2}, {u"USBPort", 4}, {u"SQATimingTest1", 4},
    };
    for (const auto& [category, level] : declared) {
        TraceSwitch* s = handheld::FindTraceSwitch(category, level);
        ASSERT_NE(s, nullptr) << plat::ToUtf8(category) << level;
        EXPECT_EQ(s->GetName(), category);
        EXPECT_EQ(s->GetLevel(), level);
    }
    // A known category at an undeclared level gives null, not the nearest level. USBPort is
    // declared at 2 and 4, so name and level together form the key.
    EXPECT_EQ(handheld::FindTraceSwitch(u"USBPort", 1), nullptr);
    EXPECT_EQ(handheld::FindTraceSwitch(u"CameraLeak", 1), nullptr);
}

namespace {
class FakeReporter final : public CountedBaseImpl<QelErrorReporter> {
public:
    std::vector<std::tuple<int, std::u16string, int, std::u16string>> reports;
    plat::HRESULT ReportError(int code, const char16_t* text, int severity, const char16_t* sourceId, int) override {
        // The strings are copied into the tuple, so the record stays valid after the caller's
        // buffers are gone.
        reports.emplace_back(code, text, severity, sourceId);
        return plat::S_OK;
    }
    plat::HRESULT SubmitReport(QelErrorReport*) override { return plat::E_NOTIMPL; }
};
} // namespace

TEST(ServiceClient, ErrorReportsReachTheExistingReporterOrAreLost) {
    handheld::SetErrorReporterSource([]() -> QelErrorReporter* { return nullptr; });
    EXPECT_EQ(handheld::ReportError(-939, u"lost", 1, u"{src}", 0), plat::E_FAIL);

    auto* reporter = new FakeReporter;
    reporter->AddRef();
    handheld::SetErrorReporterSource([reporter]() -> QelErrorReporter* {
        reporter->AddRef();
        return reporter;
    });
    EXPECT_EQ(handheld::ReportError(-939, u"USBPort Close error 5", 1, u"{E0D30871-F0DB-4c3b-8141-43C9229580CA}", 0),
              plat::S_OK);
    // The source holds a plain pointer to the reporter, so it is removed before the test drops its
    // own reference.
    handheld::SetErrorReporterSource({});
    ASSERT_EQ(reporter->reports.size(), 1u);
    EXPECT_EQ(std::get<0>(reporter->reports[0]), -939);
    EXPECT_EQ(std::get<1>(reporter->reports[0]), u"USBPort Close error 5");
    // Back to the test's single reference: ReportError released the one the source had added.
    EXPECT_EQ(reporter->ReservedOperation1(), 1);
    reporter->Release();
}

#include "bridge/KeptService.h"
#include <atomic>
#include <thread>

namespace {
class Service final : public CountedBaseImpl<> {
public:
    explicit Service(std::atomic<int>& alive) : alive_(alive) { ++alive_; }
    ~Service() override { --alive_; }

private:
    std::atomic<int>& alive_;
};
} // namespace

TEST(KeptService, TwoCallersCreatingAtOnceKeepOneObject) {
    std::atomic<int> alive{0};
    std::atomic<int> made{0};
    handheld::KeptService service(u"{00000000-0000-0000-0000-000000000001}");
    service.SetCreator([&]() -> QelObject* {
        auto* object = new Service(alive);
        // The creator returns its object with one reference, which the KeptService takes over.
        object->AddRef();
        ++made;
        // Both callers are inside the creator before either keeps its object.
        while (made.load() < 2) {
            // Holds the first caller until the second has also created its object. A Get that kept
            // a lock during creation would hang here, because the second caller could never get
            // in.
            std::this_thread::yield();
        }
        return object;
    });
    QelObject* first = nullptr;
    QelObject* second = nullptr;
    std::thread a([&] { first = service.Get(1); });
    std::thread b([&] { second = service.Get(1); });
    a.join();
    b.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Two objects were made but one is alive: the caller that came second released its own and
    // took the kept one.
    EXPECT_EQ(alive.load(), 1);
    EXPECT_EQ(first->ReservedOperation1(), 1) << "the callers borrow the kept reference";
    EXPECT_EQ(service.Get(1), first);
    // Get(0) lets go of the kept object and returns null. That was the last reference, so first
    // and second must not be used after this line.
    EXPECT_EQ(service.Get(0), nullptr);
    EXPECT_EQ(alive.load(), 0);
}

TEST(KeptService, NoServiceGivesNullAndIsAskedAgain) {
    int asked = 0;
    handheld::KeptService service(u"{00000000-0000-0000-0000-000000000002}");
    service.SetCreator([&]() -> QelObject* {
        ++asked;
        return nullptr;
    });
    EXPECT_EQ(service.Get(1), nullptr);
    EXPECT_EQ(service.Get(1), nullptr);
    // Asked once per call: a null result is not kept, so a service that appears later can still be
    // found.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(service.Get(0), nullptr);
}
