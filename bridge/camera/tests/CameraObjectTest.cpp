// The camera object against the capture classes, the renderer module and the simulated camera:
// renderer registration, graph builds, snapshots and their storage, and live video.
#include "CameraTestSupport.h"
#include "bridge/ServiceClient.h"
#include "camera/CameraImageEvent.h"
#include "camera/Camera_Sarto.h"
#include "common/FileOps.h"
#include "interfaces/QelMode.h"
#include "interfaces/QelModeManager.h"
#include "interfaces/QelSystem.h"
#include "platform/ComClasses.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace cameratest;

namespace {

// The u suffix keeps each literal unsigned, since 0x80040501 is too large for a signed 32-bit
// number, and the cast turns it into the negative value a failed HRESULT has. The tests below tie
// the codes to a renderer file that is absent, a module without its registration entry point, a
// file that is no module, and a graph without a camera driver.
constexpr plat::HRESULT kMissing = static_cast<plat::HRESULT>(0x80040501u);
constexpr plat::HRESULT kNoEntry = static_cast<plat::HRESULT>(0x80040503u);
constexpr plat::HRESULT kNotLoaded = static_cast<plat::HRESULT>(0x80040504u);
constexpr plat::HRESULT kGraphFailed = static_cast<plat::HRESULT>(0x80040505u);

// One camera object for a test, released at its end.
struct Camera {
    // A constructor cannot hold an ASSERT, which expands to a return with a value, so a failed
    // creation is recorded with EXPECT and the test goes on.
    Camera() {
        CCamera_Sarto::CreateCamera(&object, nullptr);
        EXPECT_NE(object, nullptr);
    }
    ~Camera() { object->Release(); }
    // Tests call the camera through the wrapper with an arrow and use the object member where a
    // raw pointer is needed. The pointer is borrowed: the wrapper keeps the reference and gives it
    // up in its destructor.
    CameraInterface* operator->() const { return object; }
    CameraInterface* object = nullptr;
};

// The process id keeps parallel test runs out of each other's folders. Clearing before creating
// matters because ids are reused: a leftover Framesink.dll would turn a "missing" case into
// another one.
std::filesystem::path Folder(const std::string& name) {
    const auto folder = KeptOutput(name + "." + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// The text is copied before the BSTR is freed, so the returned string owns its memory. The result
// code is not looked at here; tests that care about a failure call GetSnapshotFileName themselves.
std::u16string SnapshotFile(CameraInterface* camera) {
    plat::BSTR name = nullptr;
    camera->GetSnapshotFileName(&name);
    std::u16string text(plat::BstrView(name));
    plat::SysFreeString(name);
    return text;
}

bool FileThere(const std::u16string& path) { return DoesPathExist(path); }

} // namespace

TEST(CameraRenderer, RegistrationFailuresAreReportedWithTheirCodes) {
    // With the simulated driver present, kGraphFailed for want of a camera is ruled out, and what
    // fails is down to the renderer module.
    InstalledCamera installed;
    const auto missing = Folder("no-renderer");
    const auto broken = Folder("broken-renderer");
    // The stream is a temporary and closes at the end of this statement, so the text is on disk
    // before the loop tries to load it. The file exists but is no module, which separates
    // kNotLoaded from kMissing.
    std::ofstream(broken / "Framesink.dll") << "not a module";
    const auto noEntry = std::filesystem::path(plat::ToUtf8(plat::ProgramFolder())) / "camera-fixtures" / "no-register";
    struct Case {
        std::filesystem::path folder;
        plat::HRESULT code;
        std::u16string text;
    };
    const Case cases[] = {
        {missing, kMissing, u"Camera error: Missing  "},
        {broken, kNotLoaded, u"Camera error: Could not load "},
        {noEntry, kNoEntry, u"Camera error: Could not find DllRegisterServer entry point in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder.string());
        // A fresh log for each case makes the first report belong to this case and not to the one
        // before.
        ReportLog reports;
        // The folder is a static setting of the class, not of one camera. It therefore outlasts
        // each case and has to be emptied after the loop, or the following tests would look for
        // the renderer here.
        CCamera_Sarto::SetRendererFolder(plat::ToU16(c.folder));
        Camera camera;
        // Without this flag InitializeCamera returns S_FALSE before it looks for the renderer, and
        // no case would reach its error.
        camera->SetHasCamera(1);
        const std::u16string path = plat::ToU16(c.folder) + u"\\Framesink.dll";
        EXPECT_EQ(camera->InitializeCamera(1), c.code);
        // An ASSERT, because the next lines index the first report and would read past the end of
        // an empty list.
        ASSERT_FALSE(reports.Reports().empty());
        EXPECT_EQ(reports.Reports()[0].code, c.code);
        // The message ends with the full path of the module, joined with a backslash as the camera
        // code writes it.
        EXPECT_EQ(reports.Reports()[0].text, c.text + path);
        EXPECT_FALSE(camera->IsReady());
        // A failed registration is not remembered as done. The missing and the broken file give
        // the same code again, while the module without an entry point takes another way on the
        // second call.
        const plat::HRESULT again = camera->InitializeCamera(1);
        if (c.code == kNoEntry) {
            // The module stays loaded: the next call goes on to the graph, which has no renderer class.
            EXPECT_EQ(again, plat::REGDB_E_CLASSNOTREG);
            EXPECT_EQ(reports.Reports().back().text,
                      plat::Format(u"CaptureGraphBuilder initialization failure 0x%x", plat::REGDB_E_CLASSNOTREG));
        } else {
            EXPECT_EQ(again, c.code);
        }
        EXPECT_FALSE(camera->IsReady());
    }
    CCamera_Sarto::SetRendererFolder({});
}

TEST(CameraRenderer, WithoutACameraNothingIsRegisteredOrBuiltButEventOneIsPosted) {
    ReportLog reports;
    EventLog events;
    // The empty folder is a trap: if registration were tried it would report kMissing, so an empty
    // report log shows that the step was skipped. No driver is installed either, so a graph build
    // would show up in the same way.
    CCamera_Sarto::SetRendererFolder(plat::ToU16(Folder("no-renderer")));
    Camera camera;
    // S_FALSE counts as a success code, so a caller that tests for failure alone does not notice
    // that nothing was built. IsReady tells the difference.
    EXPECT_EQ(camera->InitializeCamera(1), plat::S_FALSE);
    CCamera_Sarto::SetRendererFolder({});
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_FALSE(camera->IsReady());
    EXPECT_EQ(events.Codes(), std::vector<int>{1});
}

TEST(CameraGraph, ABuildSucceedsOnceAndIsNotRepeated) {
    InstalledCamera installed;
    EventLog events;
    Camera camera;
    camera->SetHasCamera(1);
    EXPECT_EQ(camera->InitializeCamera(1), plat::S_OK);
    EXPECT_TRUE(camera->IsReady());
    EXPECT_TRUE(camera->HasCamera());
    // The graph ran once and was stopped again; the stream is at 7.5 frames per second.
    EXPECT_FALSE(installed->Streaming());
    // Frame intervals are in units of 100 nanoseconds: 10,000,000 / 7.5 = 1,333,333.3, cut to a
    // whole number.
    EXPECT_EQ(installed->FrameInterval(), 1333333);
    // S_FALSE here means the graph is already built. Event 1 is posted for this call too, which is
    // why the log holds it twice.
    EXPECT_EQ(camera->InitializeCamera(1), plat::S_FALSE);
    EXPECT_EQ(events.Codes(), (std::vector<int>{1, 1}));
}

TEST(CameraGraph, AnotherMediaTypeKeepsTheDriversFrameRate) {
    InstalledCamera installed;
    // The fault has to be set before InitializeCamera, since the build is where the media type is
    // read and the interval changed. The build still succeeds; it just leaves the interval alone.
    installed->SetFault(dev::SimCamera::Fault::OtherMediaType);
    Camera camera;
    camera->SetHasCamera(1);
    EXPECT_EQ(camera->InitializeCamera(1), plat::S_OK);
    EXPECT_EQ(installed->FrameInterval(), dev::SimCamera::kDriverInterval);
}

TEST(CameraGraph, AFailedBuildReleasesWhatItMadeAndTheNextCallBuildsAgain) {
    ReportLog reports;
    EventLog events;
    Camera camera;
    camera->SetHasCamera(1);
    // No camera driver is registered.
    EXPECT_EQ(camera->InitializeCamera(1), kGraphFailed);
    // The inner step reports first and the build as a whole second, so the order of the two
    // entries is part of what is checked.
    const auto all = reports.Reports();
    ASSERT_EQ(all.size(), 2u);
    // rfind with start position 0 can match at the beginning alone, which makes this a "starts
    // with" test. The driver's own code after 0x is left open.
    EXPECT_EQ(all[0].text.rfind(u"GetFirstCameraDriver failure 0x", 0), 0u);
    EXPECT_EQ(all[1].text, u"CaptureGraphBuilder initialization failure 0x80040505");
    EXPECT_FALSE(camera->IsReady());
    // Not S_OK while not ready, however often it is asked.
    EXPECT_EQ(camera->InitializeCamera(1), kGraphFailed);
    // Event 1 goes with S_OK and S_FALSE; a failed build posts nothing.
    EXPECT_TRUE(events.Codes().empty());
    // The driver arrives while the same camera object lives on. Success now shows that the two
    // failures left no half-built graph in the way.
    InstalledCamera installed;
    EXPECT_EQ(camera->InitializeCamera(1), plat::S_OK);
    EXPECT_TRUE(camera->IsReady());
}

TEST(CameraGraph, CreatedCamerasCountAndAnswerTheirIdentity) {
    // Read before the camera exists, so the check is on the difference of one and holds even if
    // other cameras are alive.
    const int before = CCameraBase::LiveCount();
    Camera camera;
    EXPECT_EQ(camera->ReservedOperation2(), before + 1);
    EXPECT_EQ(std::u16string(camera->GetID()), kCameraId);
    // The pointer starts out as its own address, a value no lookup would return. If the refused
    // interface wrote anything to it, even null, the comparison below would fail.
    void* out = &out;
    EXPECT_EQ(camera->QueryInterface(kIidDataInterface, &out), plat::E_NOINTERFACE);
    EXPECT_EQ(out, &out);
    CameraInterface* same = nullptr;
    ASSERT_EQ(camera->QueryInterface(kIidHandheldObject, reinterpret_cast<void**>(&same)), plat::S_OK);
    EXPECT_EQ(same, camera.object);
    // A successful QueryInterface adds a reference. It is given back here, or the wrapper's
    // release would not be the last one and the camera would leak.
    same->Release();
}

TEST(CameraPreview, ThePreviewNeedsAReadyCameraAndKeepsItsWindow) {
    InstalledCamera installed;
    Camera camera;
    // The address of a local stands in for a window handle; the test just needs a value it can
    // recognise when it comes back.
    int marker = 0;
    const RECT rect{1, 2, 101, 202};
    // The flag and the graph are both still lacking, so the start is refused.
    EXPECT_FALSE(camera->StartPreview(&marker, &rect));
    camera->SetHasCamera(1);
    ASSERT_EQ(camera->InitializeCamera(1), plat::S_OK);
    ASSERT_TRUE(camera->StartPreview(&marker, &rect));
    camera->StopPreview();
    // Nulls reuse the window and rectangle of the last call.
    ASSERT_TRUE(camera->StartPreview(nullptr, nullptr));
    HWND owner = nullptr;
    RECT seen;
    camera->GetPreviewWindow(&owner, &seen);
    EXPECT_EQ(owner, &marker);
    EXPECT_EQ(seen.right, 101);
    EXPECT_EQ(seen.bottom, 202);
    std::uint32_t size = 0;
    const std::uint8_t* bytes = nullptr;
    ASSERT_TRUE(camera->GrabPreviewFrame(&size, &bytes));
    // One whole picture: 320 x 240 pixels of 3 bytes make 230,400.
    EXPECT_EQ(size, 230400u);
    // The handed-out frame stays as it was while the next ones are not asked for.
    const std::vector<std::uint8_t> copy(bytes, bytes + size);
    // The grid changes how the following frames look. Writing one of them into the handed-out
    // buffer would then show as a difference, even if the picture below were otherwise alike.
    camera->ShowGrid(1, 2, 2, 4, 0);
    // At 7.5 frames per second a frame comes about every 133 milliseconds, so about two arrive
    // during this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), bytes));
    camera->StopPreview();
    // The odd start value shows that a refused grab leaves the size untouched instead of setting
    // it to zero.
    std::uint32_t after = 7;
    EXPECT_FALSE(camera->GrabPreviewFrame(&after, &bytes));
    EXPECT_EQ(after, 7u);
}

TEST(CameraSnapshots, PicturesAreNumberedAcrossCameraObjects) {
    InstalledCamera installed;
    // The counter is shared by all camera objects, so its value depends on earlier tests; setting
    // it makes the file names below predictable.
    ResetPictureCounter(1);
    Camera first;
    Camera second;
    plat::BSTR name = nullptr;
    EXPECT_EQ(first->GetSnapshotFileName(&name), plat::E_FAIL);
    EXPECT_TRUE(plat::BstrView(name).empty());
    plat::SysFreeString(name);
    EXPECT_FALSE(first->SnapPicture(u"\\x.jpg"));  // not ready
    EXPECT_FALSE(first->HasSnapshotFile());
    // Pointers, because a list of Camera values would copy the wrappers, and each copy would
    // release an object it holds no reference to.
    for (Camera* c : {&first, &second}) {
        (*c)->SetHasCamera(1);
        ASSERT_EQ((*c)->InitializeCamera(1), plat::S_OK);
        ASSERT_TRUE((*c)->StartPreview(nullptr, nullptr));
    }
    // The names passed in do not decide the file name: \x.jpg and \y.jpg end up as
    // TempPicture1.jpg and TempPicture2.jpg.
    ASSERT_TRUE(first->SnapPicture(u"\\x.jpg"));
    ASSERT_TRUE(second->SnapPicture(u"\\y.jpg"));
    EXPECT_EQ(SnapshotFile(first.object), plat::ToU16(PictureFolder()) + u"\\TempPicture1.jpg");
    EXPECT_EQ(SnapshotFile(second.object), plat::ToU16(PictureFolder()) + u"\\TempPicture2.jpg");
    EXPECT_TRUE(std::filesystem::exists(PictureFolder() / "TempPicture1.jpg"));
    // Deleting removes the file and also clears the camera's record of it, so HasSnapshotFile
    // turns false together with the disk.
    first->DeleteSnapshotFile();
    EXPECT_FALSE(std::filesystem::exists(PictureFolder() / "TempPicture1.jpg"));
    EXPECT_FALSE(first->HasSnapshotFile());
}

TEST(CameraSnapshots, AnOldPictureThatWillNotGoFailsTheSnapshotInBoundedTime) {
    InstalledCamera installed;
    // The counter is set so that the next picture would be TempPicture90.jpg, the very file
    // planted below.
    ResetPictureCounter(90);
    // The removal name is taken by a folder that is not empty: the old picture can neither be
    // moved onto it nor deleted there.
    std::ofstream(PictureFolder() / "TempPicture90.jpg") << "old picture";
    const auto removal = std::filesystem::path(plat::ToUtf8(plat::GetTempPath())) / "delete.jpg";
    std::filesystem::create_directories(removal / "inside");
    Camera camera;
    camera->SetHasCamera(1);
    ASSERT_EQ(camera->InitializeCamera(1), plat::S_OK);
    ASSERT_TRUE(camera->StartPreview(nullptr, nullptr));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(camera->SnapPicture(u"\\x.jpg"));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the camera keeps trying for about two seconds before it gives up,
    // the upper one that it does give up. The wide gap leaves room for a slow machine.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::seconds(10));
    // The old picture is not handed out as the new one.
    EXPECT_FALSE(camera->HasSnapshotFile());
    // The blocking folder sits in the shared temporary folder, so later snapshots that need this
    // removal name would fail as well if it stayed.
    std::filesystem::remove_all(removal);
    std::filesystem::remove(PictureFolder() / "TempPicture90.jpg");
}

namespace {

// A ready, previewing camera with a snapshot and the system's camera geometry set.
class CameraStorage : public ::testing::Test {
protected:
    void SetUp() override {
        system = handheld::GetSystem(1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use the
        // pointer without a check.
        ASSERT_NE(system, nullptr) << "the measuring system's stand-in is loaded through the factory";
        // The values are lopsided on purpose: with left -20 and right 40, a mirrored rectangle
        // differs from the plain one.
        system->SetCameraCropRect(-20, -10, 40, 30);
        const int size[2] = {10, 12};
        const int offset[2] = {5, -7};
        system->SetCameraCursor(1, size, offset);
        SetCollimator(false);
        camera->SetHasCamera(1);
        ASSERT_EQ(camera->InitializeCamera(1), plat::S_OK);
        ASSERT_TRUE(camera->StartPreview(nullptr, nullptr));
        ASSERT_TRUE(camera->SnapPicture(u"\\target.jpg"));
        // The snapshot's own event is delivered here, before any test's log listens.
        EventLog().Codes();
        file = SnapshotFile(camera.object);
        // The camera gives a path with backslashes, which has to be turned into the host's form
        // before a standard stream can open it.
        std::ifstream in(plat::NativePath(common::PlatformPathText(file)), std::ios::binary);
        // Kept from before the picture is stored, so a test can compare the exported bytes with
        // the original.
        jpeg.assign(std::istreambuf_iterator<char>(in), {});
    }
    void SetCollimator(bool on) {
        QelModeManager* modes = handheld::GetModeManager(1);
        ASSERT_NE(modes, nullptr);
        QelMode* mode = nullptr;
        // The setting lives in the current mode, and there may be none yet. In that case the first
        // known mode is made current and fetched again.
        if (plat::Failed(modes->GetCurrentMode(&mode)) || mode == nullptr) {
            std::vector<int> ids;
            modes->GetAllModes(ids);
            ASSERT_FALSE(ids.empty());
            modes->SetCurrentMode(ids.front(), 0);
            ASSERT_TRUE(plat::Succeeded(modes->GetCurrentMode(&mode)) && mode != nullptr);
        }
        mode->SetSectionValue(u"Collimator", u"Enabled", plat::Variant::FromBool(on));
        // GetCurrentMode hands out a reference, which is given back once the value is written.
        mode->Release();
    }
    // Reads a stored image back through the system's own export, so the tests see what was really
    // kept. The output file has one fixed name and is overwritten by each call; the bytes have to
    // be taken before the next one.
    CameraImageGeometry Stored(const char16_t* name, std::string* bytes = nullptr) {
        const auto exported = KeptOutput("exported.jpg");
        CameraImageGeometry g;
        EXPECT_EQ(system->ExportResultImage(name, plat::ToU16(exported).c_str(), &g), plat::S_OK);
        if (bytes != nullptr) {
            std::ifstream in(exported, std::ios::binary);
            bytes->assign(std::istreambuf_iterator<char>(in), {});
        }
        return g;
    }

    // Declared before the camera because members are destroyed in reverse order: the camera is
    // released while its driver is still installed.
    InstalledCamera installed;
    Camera camera;
    QelSystem* system = nullptr;
    std::u16string file;
    std::string jpeg;
};

} // namespace

TEST_F(CameraStorage, MirrorAndCollimatorRulesShapeTheStoredGeometry) {
    struct Case {
        int mirror;
        bool collimator;
        std::vector<int> crop;
        std::vector<int> size;
        std::vector<int> offset;
    };
    // Mirroring swaps and negates left and right, so -20..40 becomes -40..20 while top and bottom
    // stay, and it negates both cursor offsets. With the collimator off the cursor size is
    // tripled, 10 x 12 to 30 x 36; with it on the size is stored as set.
    const Case cases[] = {
        {0, false, {-20, -10, 40, 30}, {30, 36}, {5, -7}},
        {1, false, {-40, -10, 20, 30}, {30, 36}, {-5, 7}},
        {0, true, {-20, -10, 40, 30}, {10, 12}, {5, -7}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // SetImage uses up the snapshot, so each case after the first needs a new one; the first
        // takes the picture from SetUp.
        if (n > 0) {
            ASSERT_TRUE(camera->SnapPicture(u"\\target.jpg"));
        }
        // Both settings are made after the picture is taken, so the geometry must be worked out in
        // SetImage and not when snapping.
        camera->SetMirrorMode(c.mirror);
        SetCollimator(c.collimator);
        const std::u16string name = u"Storage " + plat::FromUtf8(std::to_string(n++));
        ASSERT_TRUE(camera->SetImage(name.c_str()));
        std::string stored;
        const CameraImageGeometry g = Stored(name.c_str(), &stored);
        EXPECT_EQ(std::vector<int>(g.crop, g.crop + 4), c.crop);
        EXPECT_EQ(std::vector<int>(g.cursorSize, g.cursorSize + 2), c.size);
        EXPECT_EQ(std::vector<int>(g.cursorOffset, g.cursorOffset + 2), c.offset);
        EXPECT_EQ(g.cursorKind, 1);
        EXPECT_GT(stored.size(), 1000u);  // the picture whole, not cut by the check that it can be written
    }
    camera->SetMirrorMode(0);
}

TEST_F(CameraStorage, TheStoredPictureGoesWithEventSixsLastReleaseOnTheHubsThread) {
    // Created after SetUp has drained the snapshot's event, so the log starts empty and event 6
    // can be the sole entry.
    EventLog events;
    EXPECT_FALSE(camera->SetImage(u""));
    EXPECT_TRUE(camera->HasSnapshotFile());  // an empty name keeps the picture
    ASSERT_TRUE(camera->SetImage(u"Storage event"));
    EXPECT_FALSE(camera->HasSnapshotFile());  // the path is emptied at once
    std::string stored;
    Stored(u"Storage event", &stored);
    EXPECT_EQ(stored, jpeg);
    // Delivered and released on the hub's thread, which deletes the file.
    EXPECT_EQ(events.Codes(), std::vector<int>{6});
    // The deletion happens on another thread, so the test has to wait for it. The camera has
    // already forgotten the path, hence the name saved in SetUp.
    EXPECT_TRUE(bridgetest::WaitFor([&] { return !FileThere(file); }));
    EXPECT_TRUE(bridgetest::WaitFor([&] { return CCameraImageEvent::LiveCount() == 0; }));
}

TEST(CameraLiveVideo, StatesAndTheirEvents) {
    InstalledCamera installed;
    EventLog events;
    Camera camera;
    // As the checks below show, 2 is the state of a new camera, 1 is stopped and 0 is running.
    EXPECT_EQ(camera->GetLiveVideoState(), 2);
    camera->StopLiveVideo();  // never started: only the state changes
    EXPECT_EQ(camera->GetLiveVideoState(), 1);
    EXPECT_FALSE(camera->StartLiveVideo());  // not ready
    EXPECT_EQ(camera->GetLiveVideoState(), 1);
    camera->SetHasCamera(1);
    ASSERT_EQ(camera->InitializeCamera(1), plat::S_OK);
    EXPECT_TRUE(camera->StartLiveVideo());
    // A second start while running succeeds but posts nothing, so event 2 appears once in the list
    // at the end.
    EXPECT_TRUE(camera->StartLiveVideo());
    EXPECT_EQ(camera->GetLiveVideoState(), 0);
    camera->StopLiveVideo();
    EXPECT_EQ(camera->GetLiveVideoState(), 1);
    // Event 1 comes from InitializeCamera, 2 from the first successful start and 4 from the stop
    // after it. The early stop and the refused start left no trace.
    EXPECT_EQ(events.Codes(), (std::vector<int>{1, 2, 4}));
}

TEST(CameraOverlays, OverlaysActWhileThePreviewRunsTheGridAndSourceAtAnyTime) {
    InstalledCamera installed;
    Camera camera;
    const RECT whole{0, 0, 320, 240};
    EXPECT_EQ(camera->SetSrcRect(&whole), plat::E_FAIL);  // never initialised
    camera->SetHasCamera(1);
    ASSERT_EQ(camera->InitializeCamera(1), plat::S_OK);
    // Stopped: the grid and the source rectangle are taken, the ellipse is not.
    camera->ShowGrid(1, 2, 2, 1, 3);
    camera->ShowEllipse(1, 100, 100, 30, 30);
    // The right half of the 320 x 240 source, which is stretched over the whole output picture.
    const RECT right{160, 0, 320, 240};
    EXPECT_EQ(camera->SetSrcRect(&right), plat::S_OK);
    ASSERT_TRUE(camera->StartPreview(nullptr, nullptr));
    camera->ShowOverlay11(1, 3, 0, 0);  // a circle of radius 3.0 round the centre
    std::uint32_t size = 0;
    const std::uint8_t* bytes = nullptr;
    ASSERT_TRUE(camera->GrabPreviewFrame(&size, &bytes));
    ASSERT_EQ(size, 230400u);
    auto pixel = [&](int x, int y) {
        // Pixels lie in blue, green, red order with no padding between rows, so row y starts at y
        // * 320 * 3.
        const std::uint8_t* p = bytes + (static_cast<std::size_t>(y) * 320 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(160, 50), (std::array<int, 3>{255, 0, 0}));   // the grid's blue middle line
    // The centre is (160, 120), so a radius of 3 puts the circle's rightmost point at x = 163.
    EXPECT_EQ(pixel(163, 120), (std::array<int, 3>{0, 255, 255})); // the circle, yellow
    // An ellipse round (100, 100) with radius 30 would pass through x = 130 in this row.
    EXPECT_NE(pixel(130, 100), (std::array<int, 3>{0, 0, 255}));   // no ellipse
    // The right half of the source fills the picture: its left edge shows the source's middle.
    const std::uint8_t* p = bytes + (static_cast<std::size_t>(200) * 320 + 0) * 3;
    // Blue rises from 0 to 255 over the source's 320 columns, so source column 160 has 160 * 255 /
    // 319 = 127. The tolerance of 2 allows for rounding in the stretch. Row 200 is clear of the
    // grid's line and the circle.
    EXPECT_NEAR(p[0], 160 * 255 / 319, 2);
}
