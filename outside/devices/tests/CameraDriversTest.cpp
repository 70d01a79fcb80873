// The camera drivers: the simulated camera's pattern and frame clock, its place in the camera
// device class, the YUYV conversion, and a frame of a real V4L2 camera where there is one.
#include "devices/CameraDevices.h"
#include "devices/ManualClock.h"
#include "devices/SimCamera.h"
#include "devices/V4l2Camera.h"
#include "platform/Types.h"
#include <gtest/gtest.h>

using namespace dev;

// The frame number is derived from the clock alone: elapsed time divided by the frame interval,
// rounded down.
TEST(SimCamera, FramesFollowTheClockAndTellTheirNumber) {
    ManualClock clock;
    SimCamera camera(clock);
    std::vector<std::uint8_t> frame;
    dshow::FrameInfo info;
    EXPECT_FALSE(camera.Capture(frame, info));  // not streaming
    // The interval counts 100 ns units, so 1333333 is about 133.3 ms. That puts 133 ms still in
    // frame 0 and 134 ms in frame 1; 1000 ms is 7.5 intervals and gives 7.
    ASSERT_TRUE(camera.SetFrameInterval(1333333));
    ASSERT_TRUE(camera.Start());
    const std::pair<plat::DWORD, std::uint32_t> steps[] = {{0, 0}, {133, 0}, {134, 1}, {1000, 7}, {40000, 300}};
    plat::DWORD at = 0;
    for (const auto& [ms, number] : steps) {
        // The table holds absolute times but Advance takes a step, so the fourth row moves the
        // clock by 1000 - 134 = 866 ms.
        clock.Advance(ms - at);
        at = ms;
        ASSERT_TRUE(camera.Capture(frame, info));
        EXPECT_EQ(info.number, number) << ms << " ms";
        ASSERT_EQ(frame.size(), SimCamera::kFrameBytes);
        // The number is also read back from the pixels, which ties the picture itself to the
        // reported FrameInfo.
        EXPECT_EQ(SimCamera::ReadNumber(frame.data(), 320, 240), number);
    }
    camera.SetFault(SimCamera::Fault::NoFrames);
    EXPECT_FALSE(camera.Capture(frame, info));
    camera.SetFault(SimCamera::Fault::None);
    // A forced size still counts as a successful capture, so a caller has to look at the width,
    // not just the result, to know whether there is a picture.
    camera.SetFrameBytes(1333);
    ASSERT_TRUE(camera.Capture(frame, info));
    EXPECT_EQ(frame.size(), 1333u);
    EXPECT_EQ(info.width, 0);  // no picture
}

TEST(CameraDeviceClass, TheFirstRegisteredCameraIsFoundByItsClass) {
    DEVMGR_DEVICE_INFORMATION info;
    EXPECT_EQ(FindFirstDevice(kCameraDeviceClass, &info), nullptr);  // size not set
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_INVALID_PARAMETER);
    info.dwSize = sizeof info;
    // With the size set, the same call gets as far as the search; the different error code tells
    // an empty class from a bad argument.
    EXPECT_EQ(FindFirstDevice(kCameraDeviceClass, &info), nullptr);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NO_MORE_ITEMS);
    auto camera = std::make_shared<SimCamera>();
    ASSERT_TRUE(RegisterCameraDriver(u"cam1:", camera));
    // Names are compared without regard to case, so this is a duplicate of "cam1:" and is refused.
    EXPECT_FALSE(RegisterCameraDriver(u"CAM1:", camera));
    void* search = FindFirstDevice(kCameraDeviceClass, &info);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(std::u16string(info.szLegacyName), u"CAM1:");
    EXPECT_NE(info.hDevice, nullptr);
    EXPECT_TRUE(FindClose(search));
    // The camera is still registered here, so only the class can make this search come back empty.
    const plat::GUID otherClass = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(FindFirstDevice(otherClass, &info), nullptr);
    UnregisterCameraDriver(u"CAM1:");
    EXPECT_EQ(FindCameraDriver(u"CAM1:"), nullptr);
}

TEST(V4l2Camera, YuyvIsConvertedAndScaledToTheRendererPicture) {
    // A 640 x 480 picture: grey on the left half, a saturated red on the right.
    const int w = 640, h = 480;
    std::vector<std::uint8_t> yuyv(static_cast<std::size_t>(w) * h * 2);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; x += 2) {
            // Each four bytes hold two pixels as Y0 U Y1 V. Both share one U and V, which is why x
            // moves in steps of 2.
            std::uint8_t* p = yuyv.data() + (static_cast<std::size_t>(y) * w + x) * 2;
            const bool red = x >= w / 2;
            // In video-range YUV, Y 126 with neutral chroma of 128 gives (126 - 16) * 255 / 219,
            // about 128. Y 81, U 90, V 240 gives nearly pure red.
            p[0] = p[2] = red ? 81 : 126;
            p[1] = red ? 90 : 128;
            p[3] = red ? 240 : 128;
        }
    }
    std::vector<std::uint8_t> bgr(320 * 240 * 3);
    V4l2Camera::YuyvToBgr(yuyv.data(), w, h, bgr.data());
    // Output column 50 comes from around source column 100, well inside the grey half; column 250
    // below comes from around 500, inside the red. Both stay clear of the blended edge at 160.
    const std::uint8_t* grey = bgr.data() + (100 * 320 + 50) * 3;
    EXPECT_NEAR(grey[0], 128, 3);
    EXPECT_NEAR(grey[1], 128, 3);
    EXPECT_NEAR(grey[2], 128, 3);
    const std::uint8_t* red = bgr.data() + (100 * 320 + 250) * 3;
    // The output order is blue, green, red, so the high value belongs at index 2.
    EXPECT_LT(red[0], 10);
    EXPECT_LT(red[1], 10);
    EXPECT_GT(red[2], 245);
}

TEST(V4l2Camera, ARealCameraGivesAPicture) {
    auto camera = V4l2Camera::OpenFirst();
    if (!camera) {
        GTEST_SKIP() << "no V4L2 camera that captures YUYV or MJPEG on this machine";
    }
    ASSERT_TRUE(camera->Start()) << camera->Path();
    std::vector<std::uint8_t> frame;
    dshow::FrameInfo info;
    bool got = false;
    // A single Capture may fail on real hardware, so up to 20 tries are allowed and the first
    // success ends the loop.
    for (int i = 0; i < 20 && !got; ++i) {
        got = camera->Capture(frame, info);
    }
    // Stops before the assertion, because a failed ASSERT returns from the test at once.
    camera->Stop();
    ASSERT_TRUE(got) << camera->Path();
    EXPECT_EQ(frame.size(), 320u * 240u * 3u);
    EXPECT_EQ(info.width, 320);
}
