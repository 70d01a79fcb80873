// The camera tests' environment and helpers.
#include "CameraTestSupport.h"
#include "bridge/ByteOrder.h"
#include "bridge/HandheldFiles.h"
#include "bridge/ServiceClient.h"
#include "camera/CameraImageEvent.h"
#include "camera/EngineAccess.h"
#include "camera/XmlDom.h"
#include "bridge/CountedBaseImpl.h"
#include "interfaces/QelErrorReporter.h"
#include "interfaces/QelEvent.h"
#include "interfaces/QelEventHub.h"
#include "platform/Files.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cameratest {

namespace {

// A set and non-empty QUELVA_TEST_TMP wins; otherwise the folder is camera_tests under the
// system's temporary folder. The path is only computed here, so callers create what they need.
std::filesystem::path Root() {
    const char* base = std::getenv("QUELVA_TEST_TMP");
    return base != nullptr && *base != 0 ? std::filesystem::path(base) : std::filesystem::temp_directory_path() / "camera_tests";
}

class Environment final : public ::testing::Environment {
public:
    // GoogleTest runs this once before the first test. The variables are set before the registry
    // is reloaded and written, so those steps already run with the test's own paths.
    void SetUp() override {
        // The process id keeps test programs that run side by side apart. An id can come round
        // again, so leftovers under the same name are removed first.
        const auto root = Root() / ("env." + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "pictures");
        std::filesystem::create_directories(root / "tmp");
        setenv("TMPDIR", (root / "tmp").c_str(), 1);
        setenv("QUELVA_REGISTRY", (root / "registry").c_str(), 1);
        setenv("QUELVA_DATA", (root / "data").c_str(), 1);
        setenv("QUELVA_SETTINGS", (root / "settings").c_str(), 1);
        plat::RegistryReload();
        // The value is written before ForgetFolders(), so the next lookup of the data folder reads
        // it instead of using a kept one.
        plat::RegSetString(plat::HKEY_LOCAL_MACHINE, handheld::kInstallationKey, u"DataDirectory",
                           plat::ToU16(root / "pictures"));
        handheld::ForgetFolders();
        RegisterXmlDomClass();
        dshow::RegisterCaptureClasses();
        // No engine runs beside the bridge in these tests.
        handheld::SetEngineModuleSource([]() -> QelEngineModule* { return nullptr; });
        g_pictures = root / "pictures";
    }
    static std::filesystem::path g_pictures;
};
std::filesystem::path Environment::g_pictures;

// The variable exists for its initialiser, which registers the environment before main runs the
// tests. GoogleTest takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

// The count starts at 0 and the object deletes itself when it returns to 0, so whoever creates one
// must add a reference first.
class RecordingReporter final : public CountedBaseImpl<QelErrorReporter> {
public:
    // The lock lets a report arrive on one thread while Reports() copies the list on another. A
    // null text is kept as an empty one.
    plat::HRESULT ReportError(int code, const char16_t* text, int, const char16_t*, int) override {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back({code, text != nullptr ? text : u""});
        return plat::S_OK;
    }
    // Accepted but not recorded; the list holds what came through ReportError().
    plat::HRESULT SubmitReport(QelErrorReport*) override { return plat::S_OK; }
    std::mutex mutex;
    std::vector<ReportLog::Report> reports;
};
// Global because the source function in ReportLog captures nothing. Only one ReportLog may live at
// a time, since each one overwrites this pointer and clears it at its end.
RecordingReporter* g_reporter = nullptr;

std::mutex g_eventLock;
std::vector<int> g_codes;
// The casts are unchecked, so this handler may be subscribed only to events that really are
// CCameraImageEvent objects.
void OnEvent(void*, QelObject* event) {
    auto* data = static_cast<CCameraImageEvent*>(static_cast<DataObjectInterface*>(event));
    std::lock_guard<std::mutex> lock(g_eventLock);
    g_codes.push_back(data->GetCode());
}
// Its value is never read; its address is the key that ties Unsubscribe to the earlier Subscribe.
int g_eventOwner = 0;

} // namespace

std::filesystem::path PictureFolder() { return Environment::g_pictures; }

std::filesystem::path KeptOutput(const std::string& name) { return Root() / name; }

// The test and the driver registration use the same camera object, so what a test sets through the
// operators acts on the registered one.
InstalledCamera::InstalledCamera() : camera_(std::make_shared<dev::SimCamera>()) {
    EXPECT_TRUE(dev::RegisterCameraDriver(dev::SimCamera::kName, camera_));
}
InstalledCamera::~InstalledCamera() { dev::UnregisterCameraDriver(dev::SimCamera::kName); }

ReportLog::ReportLog() {
    g_reporter = new RecordingReporter;
    g_reporter->AddRef();
    // Every call hands out a new reference that the receiver has to release; the log's own
    // reference is separate.
    handheld::SetErrorReporterSource([]() -> QelErrorReporter* {
        g_reporter->AddRef();
        return g_reporter;
    });
}
ReportLog::~ReportLog() {
    // The source goes first, so no new caller can reach g_reporter while it is released and
    // cleared.
    handheld::SetErrorReporterSource({});
    g_reporter->Release();
    g_reporter = nullptr;
}
std::vector<ReportLog::Report> ReportLog::Reports() const {
    std::lock_guard<std::mutex> lock(g_reporter->mutex);
    return g_reporter->reports;
}

EventLog::EventLog() {
    QelEventHub* hub = handheld::GetEventHub(1);
    // What an earlier case posted is delivered before this log starts, not into it.
    if (hub) hub->Flush(5000);
    {
        std::lock_guard<std::mutex> lock(g_eventLock);
        // Cleared after the flush and before the subscription, so old codes are dropped and no new
        // one is lost.
        g_codes.clear();
    }
    if (hub) hub->Subscribe(kCameraImageEventId, &g_eventOwner, &OnEvent, 1);
}
EventLog::~EventLog() {
    if (QelEventHub* hub = handheld::GetEventHub(1)) {
        hub->Unsubscribe(kCameraImageEventId, &g_eventOwner);
    }
}
// The flush comes before the lock because OnEvent() needs the same lock to append; holding it
// while waiting would block the delivery waited for.
std::vector<int> EventLog::Codes() {
    if (QelEventHub* hub = handheld::GetEventHub(1)) {
        hub->Flush(5000);
    }
    std::lock_guard<std::mutex> lock(g_eventLock);
    return g_codes;
}

std::pair<int, int> LoopbackPair() {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the system picks a free one; getsockname() then writes it back into
    // address for the client to use.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(listener);
        return {-1, -1};
    }
    // One thread can do both ends: the system completes the connection into the listener's
    // backlog, so connecting does not wait for accept4().
    const int client = bridgetest::ConnectLoopback(ntohs(address.sin_port));
    const int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    return {server, client};
}

std::optional<Bulk> ReadBulk(bridgetest::WireClient& client) {
    auto word = client.Read(4);
    if (!word) {
        return std::nullopt;
    }
    Bulk bulk;
    bulk.size = byteorder::GetLE32(word->data());
    // Up to and including 1332 bytes the data follows the size word directly, with no chunk
    // lengths and no acknowledgement.
    if (bulk.size <= 1332) {
        auto bytes = client.Read(bulk.size);
        if (!bytes) {
            return std::nullopt;
        }
        bulk.bytes = *bytes;
        return bulk;
    }
    // A size of 3000, for example, arrives as chunks of 336, 1332 and 1332, each preceded by its
    // own length word.
    while (bulk.bytes.size() < bulk.size) {
        auto length = client.Read(4);
        if (!length) {
            return std::nullopt;
        }
        const std::uint32_t n = byteorder::GetLE32(length->data());
        // A zero length would never advance the loop, and a chunk may not run past the announced
        // size.
        if (n == 0 || n > 1332 || bulk.bytes.size() + n > bulk.size) {
            return std::nullopt;
        }
        auto chunk = client.Read(n);
        // Each chunk, the last one included, is answered with a single 0 byte.
        if (!chunk || !client.Write({0})) {
            return std::nullopt;
        }
        bulk.chunks.push_back(n);
        bulk.bytes.insert(bulk.bytes.end(), chunk->begin(), chunk->end());
    }
    return bulk;
}

bridgetest::Bytes CameraCommand(std::uint8_t command, bridgetest::Bytes payload) {
    bridgetest::Command cmd{command};
    // The size is taken before the payload is moved away on the next line.
    cmd.count = static_cast<std::uint32_t>(payload.size());
    cmd.payload = std::move(payload);
    return bridgetest::EncodePacket(cmd);
}

// Each value takes four bytes: {1, 256} gives 01 00 00 00 00 01 00 00, and -1 gives FF FF FF FF.
bridgetest::Bytes LittleEndianInts(std::initializer_list<int> values) {
    bridgetest::Bytes bytes;
    for (int v : values) {
        std::uint8_t word[4];
        byteorder::PutLE32(word, static_cast<std::uint32_t>(v));
        bytes.insert(bytes.end(), word, word + 4);
    }
    return bytes;
}

} // namespace cameratest
