// The simulated instrument's camera: presence by setting, the LED and live video as one state,
// the events of live video and a freeze with a still frame of the simulated source, the wheel
// and beam of the instrument, and the snapshot stored with a result while the camera is on.
#include "EngineTest.h"
#include "devices/SimCamera.h"
#include "interfaces/QelMeasurementEngine.h"
#include "interfaces/QelMessages.h"
#include <QImage>
#include <chrono>
#include <thread>

namespace {

// Drives the camera through the measurement control and directly through the camera service, then
// checks the state read back and the events collected from the hub. The static callback appends to
// vectors guarded by a mutex, and the live video test flushes the hub before it counts. The first
// fixture resolves the services and subscribes; the second adds a started engine in alloy mode and
// runs a whole measurement. Frames are recognised by a number that SimCamera::ReadNumber finds in
// the pixels, where the tests accept any result that is not negative.
struct Events {
    std::mutex lock;
    std::vector<int> kinds;
    std::vector<std::u16string> names;
    static void On(void* owner, QelObject* object) {
        auto* self = static_cast<Events*>(owner);
        auto* e = static_cast<QelEvent*>(object);
        plat::Variant kind, name;
        e->GetProperty(kCameraEventKind, &kind);
        e->GetProperty(kCameraEventName, &name);
        std::int32_t k = 0;
        kind.ToInt(k);
        std::u16string n;
        name.ToString(n);
        // The lock is taken only once both properties are read. The two vectors grow together
        // under it, so entry i of each belongs to the same event, and Count can run while events
        // still arrive.
        std::lock_guard g(self->lock);
        self->kinds.push_back(k);
        self->names.push_back(n);
    }
    int Count(int kind) {
        std::lock_guard g(lock);
        return static_cast<int>(std::count(kinds.begin(), kinds.end(), kind));
    }
};

class CameraServiceTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        system_ = Get<QelSystem>(kQelSystemId);
        hub_ = Get<QelEventHub>(kQelEventHubId);
        // The address of events_ is both the owner handed to the callback and the key by which
        // TearDown unsubscribes.
        hub_->Subscribe(kCameraImageEventId, &events_, &Events::On, 1);
        auto module = Get<QelEngineModule>(kQelEngineModuleId);
        QelMeasurementControl* control = nullptr;
        ASSERT_TRUE(plat::Succeeded(module->GetMeasurementControl(&control)));
        control_ = QelPtr<QelMeasurementControl>::Adopt(control);
        camera_ = Get<CameraService>(kQelCameraId);
    }
    void TearDown() override {
        // Unsubscribing comes first, while the hub is still held: the callback writes into
        // events_, which dies with the fixture. The service pointers are then dropped before the
        // base class tears down its own state.
        hub_->UnsubscribeAll(&events_);
        camera_.Reset();
        control_.Reset();
        hub_.Reset();
        system_.Reset();
        ServicesTest::TearDown();
    }
    // A failed ASSERT here ends only this helper; the calling test is marked as failed but runs
    // on.
    void Instrument(const char16_t* key, const char16_t* value) {
        ASSERT_TRUE(plat::Succeeded(
            system_->SetSettingWString(InstrumentService::kSection, InstrumentService::kProfile, key, value)));
    }
    static std::int64_t Number(const CameraFrame& f) { return dev::SimCamera::ReadNumber(f.bgr.data(), f.width, f.height); }

    QelPtr<QelSystem> system_;
    QelPtr<QelEventHub> hub_;
    QelPtr<QelMeasurementControl> control_;
    QelPtr<CameraService> camera_;
    Events events_;
};

TEST_F(CameraServiceTest, BothArePresentUnlessTheSettingsSayOtherwise) {
    EXPECT_TRUE(control_->HasCamera());
    EXPECT_TRUE(control_->HasCollimator());
    QelPtr<QelObject> camera;
    ASSERT_EQ(control_->GetCamera(camera.Out()), plat::S_OK);
    ASSERT_TRUE(camera);
    EXPECT_EQ(std::u16string(camera->GetID()), kQelCameraId);
    // The control was obtained in SetUp and is not fetched again, so the checks below show that
    // presence follows the setting at the time of the call.
    Instrument(CameraService::kCameraKey, u"0");
    Instrument(CameraService::kCollimatorKey, u"0");
    EXPECT_FALSE(control_->HasCamera());
    EXPECT_FALSE(control_->HasCollimator());
    QelPtr<QelObject> none;
    // Absence is an ordinary answer here, S_FALSE with an empty pointer, whereas initialising the
    // absent camera gives a negative code.
    EXPECT_EQ(control_->GetCamera(none.Out()), plat::S_FALSE);
    EXPECT_FALSE(none);
    EXPECT_LT(camera_->InitializeCamera(0), 0);
}

TEST_F(CameraServiceTest, LedAndLiveVideoAreOneRecordedState) {
    control_->SetCameraLed(true);
    // The live video setting lands in the same level that the LED reports, and switching live
    // video off also clears the LED's on flag.
    control_->SetLiveVideoSetting(30);
    EXPECT_TRUE(camera_->Led().on);
    EXPECT_EQ(camera_->Led().level, 30);
    control_->SetLiveVideo(false);
    EXPECT_FALSE(camera_->Led().on);
    control_->SetCameraLedLevel(75);
    EXPECT_EQ(camera_->Led().level, 75);
    // 101 is refused rather than clamped, so the level stays at the 75 set before.
    EXPECT_EQ(control_->SetCameraLedLevel(101), plat::E_INVALIDARG);
    EXPECT_EQ(camera_->Led().level, 75);
    control_->SetCollimator(true, 6, 3.0);
    EXPECT_TRUE(camera_->CollimatorState().on);
    EXPECT_EQ(camera_->CollimatorState().positionId, 6);
}

TEST_F(CameraServiceTest, LiveVideoPostsFramesAndAFreezeKeepsAStillFrameOfTheSource) {
    EXPECT_FALSE(camera_->StartLive()) << "not before it is initialised";
    ASSERT_EQ(camera_->InitializeCamera(0), plat::S_OK);
    ASSERT_TRUE(camera_->StartLive());
    EXPECT_TRUE(camera_->IsLive());
    // Three frame periods and a margin of 50 ms give the source time to deliver. How many frames
    // arrive depends on scheduling, so the event check below asks only for at least one.
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * CameraService::kFrameMs + 50));
    CameraFrame live;
    ASSERT_TRUE(camera_->DrawInto(live));
    EXPECT_EQ(live.width, 320);
    EXPECT_GE(Number(live), 0);
    // The source rectangle cuts what is delivered.
    camera_->SetSourceRect(-50, -100, 50, 100);
    ASSERT_TRUE(camera_->DrawInto(live));
    // The edges fit a scale from -100 to 100 across the frame: -50 to 50 is half of the 320
    // pixels, which gives 160, while -100 to 100 keeps the full height of 240.
    EXPECT_EQ(live.width, 160);
    EXPECT_EQ(live.height, 240);
    EXPECT_EQ(camera_->Freeze(0), 1);
    EXPECT_FALSE(camera_->IsLive());
    EXPECT_EQ(camera_->Freeze(0), 0) << "nothing to stop";
    CameraFrame still;
    // The still frame can be fetched although live video has already stopped.
    ASSERT_TRUE(camera_->GetStillFrame(still));
    EXPECT_GE(Number(still), 0);
    // Events may still be queued when the calls above return, so counting before the flush could
    // miss some. The second Freeze stopped nothing and must not add another frozen event.
    ASSERT_EQ(hub_->Flush(5000), plat::S_OK);
    EXPECT_EQ(events_.Count(kCameraEventLive), 1);
    EXPECT_GE(events_.Count(kCameraEventFrame), 1);
    EXPECT_EQ(events_.Count(kCameraEventFrozen), 1);
    EXPECT_EQ(events_.Count(kCameraEventStillFrame), 1);
}

TEST_F(CameraServiceTest, TheInstrumentKeepsItsWheelBeamAndTypeCode) {
    auto instrument = Get<QelInstrument>(kQelInstrumentId);
    EXPECT_EQ(instrument->GetPosition(), 1);
    EXPECT_EQ(instrument->SelectPosition(6), plat::S_OK);
    EXPECT_EQ(instrument->GetPosition(), 6);
    // Position 7 is the last of the wheel. The identifier lookup answers 0 for a position that
    // does not exist instead of an error code.
    EXPECT_EQ(instrument->SelectPosition(8), plat::E_INVALIDARG);
    EXPECT_EQ(instrument->GetPositionId(6), 6);
    EXPECT_EQ(instrument->GetPositionId(9), 0);
    instrument->SetBeamOn(1);
    EXPECT_TRUE(instrument->IsBeamOn());
    instrument->SetBeamOn(0);
    EXPECT_FALSE(instrument->IsBeamOn());
    EXPECT_EQ(instrument->GetTypeCode(), u"");
    Instrument(InstrumentService::kTypeCodeKey, u"I");
    EXPECT_EQ(instrument->GetTypeCode(), u"I");
    // The shipped wheel: 1 to 7, the collimator at 6 only.
    for (int p = 1; p <= 7; ++p) {
        QelPositionRecord record;
        ASSERT_TRUE(system_->GetPositionRecord(p, &record)) << p;
        EXPECT_EQ(record.collimator, p == 6) << p;
    }
    // Just outside the range at either end the answer is false, even with no record to fill.
    EXPECT_FALSE(system_->GetPositionRecord(0, nullptr));
    EXPECT_FALSE(system_->GetPositionRecord(8, nullptr));
}

class CameraSnapshotTest : public CameraServiceTest {
protected:
    void SetUp() override {
        CameraServiceTest::SetUp();
        // The time scale and the mode are set before Start, so the engine begins with both in
        // place.
        ASSERT_TRUE(plat::Succeeded(system_->SetSetting(u"Simulation", u"User1", u"TimeScale", u"0", true)));
        auto modes = Get<QelModeManager>(kQelModeManagerId);
        ASSERT_TRUE(plat::Succeeded(modes->SetCurrentMode(kModeAlloy, -1)));
        engine_ = Get<QelMeasurementEngine>(kQelMeasurementEngineId);
        ASSERT_EQ(engine_->Start(), plat::S_OK);
    }
    void TearDown() override {
        // The engine is stopped while the services of the base fixture are still held, and is
        // released before they are.
        engine_->Stop();
        engine_.Reset();
        CameraServiceTest::TearDown();
    }
    std::u16string RunTest(const char16_t* sample) {
        // Subscribed under this fixture's address, not that of events_, so the UnsubscribeAll
        // below leaves the camera events coming in. If no result event arrives, display_ stays
        // empty and the caller's ASSERT on the name stops the test.
        hub_->Subscribe(kAnalysisResultEventId, this, &CameraSnapshotTest::OnResult, 1);
        StartAsTheUi(*hub_.Get(), *engine_.Get(), sample);
        hub_->UnsubscribeAll(this);
        std::lock_guard g(lock_);
        return display_;
    }
    static void OnResult(void* owner, QelObject* e) {
        // The cast relies on this callback being subscribed to kAnalysisResultEventId alone.
        auto* self = static_cast<CameraSnapshotTest*>(owner);
        std::lock_guard g(self->lock_);
        self->display_ = static_cast<QelAnalysisResult*>(e)->GetDisplayName();
    }

    QelPtr<QelMeasurementEngine> engine_;
    std::mutex lock_;
    std::u16string display_;
};

TEST_F(CameraSnapshotTest, WithTheCameraOnATestStoresItsPictureWithTheResult) {
    // System value 3003 is what separates this test from the next: with 1 a picture is stored,
    // with 0 the export finds none.
    system_->SetSystemValue(3003, 1);
    const int crop[4] = {-40, -100, 40, 100};
    system_->SetCameraCropRect(crop[0], crop[1], crop[2], crop[3]);
    const std::u16string name = RunTest(u"Проба камеры");
    ASSERT_FALSE(name.empty());
    const std::filesystem::path file = folder_ / "exported.jpg";
    CameraImageGeometry g;
    // The export is asked for by the display name the result event carried, not by the sample name
    // given to RunTest.
    ASSERT_EQ(system_->ExportResultImage(name.c_str(), plat::FromUtf8(file.string()).c_str(), &g), plat::S_OK);
    EXPECT_EQ(g.crop[0], -40);
    EXPECT_EQ(g.crop[2], 40);
    QImage image(QString::fromStdString(file.string()));
    ASSERT_FALSE(image.isNull());
    // Number reads three bytes per pixel in BGR order, so the decoded image is brought to that
    // layout first.
    image = image.convertToFormat(QImage::Format_BGR888);
    // The stored picture is the whole frame and the crop travels beside it as geometry. Cut to -40
    // to 40, it would be 80/200 of 320, or 128 pixels wide.
    ASSERT_EQ(image.width(), 320);
    CameraFrame frame{image.width(), image.height(), {}};
    // Copied line by line because QImage pads scan lines to a multiple of four bytes, while the
    // frame buffer is packed. At 320 pixels a line has 960 bytes and no padding, but other widths
    // would shift.
    for (int y = 0; y < image.height(); ++y)
        frame.bgr.insert(frame.bgr.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 3);
    EXPECT_GE(Number(frame), 0) << "the picture is a frame of the simulated source";
    EXPECT_EQ(events_.Count(kCameraEventPictureStored), 1);
    // No picture file is left behind in the data folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        EXPECT_EQ(entry.path().filename().string().rfind("ResultPicture", 0), std::string::npos);
}

TEST_F(CameraSnapshotTest, WithTheCameraOffNothingIsStored) {
    system_->SetSystemValue(3003, 0);
    const std::u16string name = RunTest(u"Без камеры");
    ASSERT_FALSE(name.empty());
    // The result exists here, so S_FALSE also covers a known result without a picture. No geometry
    // is wanted, hence the null pointer.
    EXPECT_EQ(system_->ExportResultImage(name.c_str(), plat::FromUtf8((folder_ / "none.jpg").string()).c_str(), nullptr),
              plat::S_FALSE);
}

} // namespace
