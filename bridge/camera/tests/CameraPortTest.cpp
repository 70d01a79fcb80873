// The camera connection end to end: a TCP client on 127.0.0.1 against the camera server, its
// camera object, the capture graph, the renderer module and the simulated camera.
#include "CameraTestSupport.h"
#include "bridge/BulkTransfer.h"
#include "bridge/CountedBaseImpl.h"
#include "bridge/RemCommands.h"
#include "camera/CameraInterface.h"
#include "camera/PreviewDlg.h"
#include "camera/RemCamera_CE_Port.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include <QImage>
#include <set>
#include <fstream>
#include <gtest/gtest.h>

using namespace bridgetest;
using namespace cameratest;

namespace {

class CameraPort : public ::testing::Test {
protected:
    // The two ends of one loopback connection: the server works on its end in its own thread while
    // the test plays the client on the other.
    void SetUp() override {
        auto [serverFd, clientFd] = LoopbackPair();
        ASSERT_GE(serverFd, 0);
        server = std::make_unique<CRemCamera_CE_Port>(kPortCamera, serverFd);
        client = std::make_unique<WireClient>(clientFd);
        ASSERT_TRUE(server->Start(CRemCamera_CE_Port::kThreadPriority));
    }
    // The client goes first, so its end of the connection is closed before the server is torn
    // down.
    void TearDown() override {
        client.reset();
        server.reset();
    }

    // Sends one command and returns the result code of its answer, 0 for success. A failed write
    // or a connection that ends without an answer gives 1, so a test expecting success fails
    // instead of reading a missing response.
    int Answer(std::uint8_t command, Bytes payload = {}) {
        if (!client->Write(CameraCommand(command, std::move(payload)))) {
            return 1;
        }
        auto r = client->ReadResponse();
        return r ? r->oCode : 1;
    }
    // A camera that is ready and previewing.
    void Previewing() {
        // The order counts: the flag lets the graph be built, and the preview needs the built
        // graph.
        ASSERT_EQ(Answer(CmdSetHasCamera, {1}), 0);
        ASSERT_EQ(Answer(CmdInitializeCamera), 0);
        ASSERT_EQ(Answer(CmdStartPreview), 0);
    }
    // After a command answered without a transfer, the next bytes are the next command's answer.
    void NothingMoreWasSent() {
        // The flush command has a plain answer with code 0. Stray bytes from the command before
        // would be read in its place and spoil the type or the code.
        ASSERT_TRUE(client->Write(CameraCommand(CmdFlush)));
        auto r = client->ReadResponse();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->type, kTypeResponse);
        EXPECT_EQ(r->oCode, 0);
    }
    std::optional<Bulk> Frame() {
        // A refused command sends no transfer, so ReadBulk must not be called then: it would wait
        // for bytes that do not come.
        if (Answer(CmdGetPreviewFrame) != 0) {
            return std::nullopt;
        }
        return ReadBulk(*client);
    }

    // Declared first and so destroyed last: the simulated camera outlives the server that uses it.
    InstalledCamera camera;
    std::unique_ptr<CRemCamera_CE_Port> server;
    std::unique_ptr<WireClient> client;
};

// The frame number a frame's first row tells (its first 320 pixels are the pattern's band).
std::uint32_t NumberOf(const Bytes& frame) {
    std::uint32_t number = 0;
    for (int bit = 0; bit < 32; ++bit) {
        // Each bit of the number takes 10 pixels, lowest bit first, and is sampled in the middle
        // of its block, where 255 means set. The number 5 has blocks 0 and 2 set, read at pixels 5
        // and 25. The last sample is at byte 315 * 3 = 945, so even a frame of 1332 bytes tells
        // its number.
        if (frame[static_cast<std::size_t>(bit * 10 + 5) * 3] == 255) {
            number |= 1u << bit;
        }
    }
    return number;
}

Bytes PatternBytes(std::uint32_t number, std::size_t size) {
    Bytes picture(dev::SimCamera::kFrameBytes);
    dev::SimCamera::DrawPattern(number, picture.data());
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // A size below a whole picture gives its beginning; a larger one would start over from the
        // first byte.
        bytes[i] = picture[i % picture.size()];
    }
    return bytes;
}

void Keep(const std::string& name, const Bytes& bytes, const std::string& header = {}) {
    // Binary mode keeps picture bytes that look like line ends from being changed.
    std::ofstream out(KeptOutput(name), std::ios::binary);
    out << header;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes RgbFromBgr(Bytes bgr) {
    // The bound leaves an incomplete last pixel as it is instead of reading past the end.
    for (std::size_t i = 0; i + 2 < bgr.size(); i += 3) {
        std::swap(bgr[i], bgr[i + 2]);
    }
    return bgr;
}

} // namespace

TEST_F(CameraPort, FramesGoOutInAcknowledgedChunksOfTheirSize) {
    // 230,400 = 1296 + 172 * 1332: the odd remainder goes first and full chunks follow.
    std::vector<std::size_t> whole{1296};
    whole.insert(whole.end(), 172, 1332);
    struct Case {
        std::size_t frameBytes;  // 0: whole pictures
        std::size_t expectedSize;
        std::vector<std::size_t> chunks;
    };
    // 1332 bytes are the most that go out in one piece, which shows as an empty chunk list. One
    // byte more gives 1 + 1332, and 3000 splits into 336 + 2 * 1332.
    const Case cases[] = {
        {1332, 1332, {}},
        {1333, 1333, {1, 1332}},
        {3000, 3000, {336, 1332, 1332}},
        {0, 230400, whole},
    };
    Previewing();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expectedSize);
        camera->SetFrameBytes(c.frameBytes);
        auto frame = Frame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->size, c.expectedSize);
        EXPECT_EQ(frame->chunks, c.chunks);
        ASSERT_EQ(frame->bytes.size(), c.expectedSize);
        // Which frame the server hands out depends on timing, so the expected picture is drawn
        // from the number found in the frame itself.
        EXPECT_EQ(frame->bytes, PatternBytes(NumberOf(frame->bytes), c.expectedSize));
        if (c.frameBytes == 0) {
            // The PPM format wants red first, while the frames carry blue first.
            Keep("received-frame.ppm", RgbFromBgr(frame->bytes), "P6\n320 240\n255\n");
        }
    }
    NothingMoreWasSent();
}

TEST_F(CameraPort, AFrameOfFourBytesOrNoneIsAFailureWithoutASizeWord) {
    Previewing();
    // Four bytes is the largest size tried here that still counts as no frame; the answer is a
    // failure code with nothing after it.
    camera->SetFrameBytes(4);
    EXPECT_EQ(Answer(CmdGetPreviewFrame), kResultCameraFailed);
    NothingMoreWasSent();
    // Whole pictures again, so that the next failure is due to the lack of frames and not to their
    // size.
    camera->SetFrameBytes(0);
    camera->SetFault(dev::SimCamera::Fault::NoFrames);
    EXPECT_EQ(Answer(CmdGetPreviewFrame), kResultCameraFailed);
    NothingMoreWasSent();
    // Before a preview there is no frame either.
    camera->SetFault(dev::SimCamera::Fault::None);
    EXPECT_EQ(Answer(CmdStopPreview), 0);
    EXPECT_EQ(Answer(CmdGetPreviewFrame), kResultCameraFailed);
    NothingMoreWasSent();
}

TEST_F(CameraPort, ASnapshotIsAJpegPictureOfThePattern) {
    // The flag is all the client sends first: the snapshot command builds the graph and starts the
    // preview by itself when needed.
    ASSERT_EQ(Answer(CmdSetHasCamera, {1}), 0);
    ASSERT_EQ(Answer(CmdTakeSnapshot), 0);
    auto picture = ReadBulk(*client);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->chunks, BulkChunkLengths(picture->size));
    Keep("received-snapshot.jpg", picture->bytes);
    QImage image;
    ASSERT_TRUE(image.loadFromData(picture->bytes.data(), static_cast<int>(picture->bytes.size()), "JPG"));
    ASSERT_EQ(image.width(), 320);
    ASSERT_EQ(image.height(), 240);
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    Bytes pixels;
    // Copied row by row because an image may pad its scan lines, while ReadNumber gets one
    // unbroken block of pixels.
    for (int y = 0; y < bgr.height(); ++y) {
        pixels.insert(pixels.end(), bgr.constScanLine(y), bgr.constScanLine(y) + 320 * 3);
    }
    // The number cannot be known beforehand; a value that is not negative means the band survived
    // the JPEG compression well enough to be read.
    EXPECT_GE(dev::SimCamera::ReadNumber(pixels.data(), 320, 240), 0);
    // The gradient below the band: blue grows to the right, green downwards.
    const QColor left = image.pixelColor(20, 200);
    const QColor right = image.pixelColor(300, 200);
    // JPEG loses detail, so the limits are loose. The gradient gives about 20 * 255 / 319 = 15 on
    // the left and 300 * 255 / 319 = 239 on the right.
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_GT(left.green(), 180);
    NothingMoreWasSent();
}

TEST_F(CameraPort, ASnapshotLeavesNoPictureFileBehind) {
    auto pictures = [] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(PictureFolder()))
            if (entry.path().filename().string().find("TempPicture") != std::string::npos)
                names.insert(entry.path().filename().string());
        return names;
    };
    // Taken first, so pictures left by other tests do not count against this one.
    const std::set<std::string> before = pictures();
    ASSERT_EQ(Answer(CmdSetHasCamera, {1}), 0);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(Answer(CmdTakeSnapshot), 0);
        ASSERT_TRUE(ReadBulk(*client));
    }
    // Compared at once, without waiting: the server has to have removed its file by the time the
    // client holds the whole picture.
    EXPECT_EQ(pictures(), before);
    NothingMoreWasSent();
}

TEST_F(CameraPort, TheGridPayloadReachesTheRendererInItsOrder) {
    Previewing();
    // Four integers and a closing byte, 17 in all. The values are all different except for the
    // byte, so a mixed-up order would move or recolour the lines. The byte is the on switch, and
    // the integers are colour 1, width 2, 3 columns and 4 rows.
    Bytes payload = LittleEndianInts({1, 2, 3, 4});
    payload.push_back(1);
    ASSERT_EQ(Answer(CmdShowGrid, payload), 0);
    auto frame = Frame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->bytes.size(), 230400u);
    auto pixel = [&](int x, int y) {
        const std::uint8_t* p = frame->bytes.data() + (static_cast<std::size_t>(y) * 320 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const std::array<int, 3> red{0, 0, 255};
    // ShowGrid(on, 3, 4, 2, 1): three columns and four rows of lines two pixels wide, in red.
    EXPECT_EQ(pixel(105, 100), red);
    EXPECT_EQ(pixel(106, 100), red);
    EXPECT_NE(pixel(107, 100), red);
    EXPECT_EQ(pixel(213, 100), red);
    EXPECT_EQ(pixel(50, 60), red);
    EXPECT_EQ(pixel(50, 180), red);
    // With rows and columns swapped, four columns would draw a line here, at 320 / 2.
    EXPECT_NE(pixel(160, 100), red);
}

TEST_F(CameraPort, ShortPayloadsAreRefusedAndTheCameraIsNotAsked) {
    // No camera call: the has-camera flag stays clear, so the preview cannot start.
    EXPECT_EQ(Answer(CmdSetHasCamera, {}), kResultCameraFailed);
    // The refusal shows that the empty payload was not taken as a set flag.
    EXPECT_EQ(Answer(CmdStartPreview), kResultCameraFailed);
    Previewing();
    // The sizes are two integers and a byte for 9, four integers for 16, and four integers and a
    // byte for 17.
    const std::pair<std::uint8_t, std::size_t> cases[] = {
        {CmdShowCrossHairs, 9}, {CmdShowEllipse, 9}, {CmdSetSrcRect, 16}, {CmdShowGrid, 17}};
    for (const auto& [command, needed] : cases) {
        SCOPED_TRACE(static_cast<int>(command));
        // Everything that would draw, one byte short.
        Bytes payload = LittleEndianInts({3, 4, 2, 1});
        payload.push_back(1);
        // Cuts the payload to 8, 15 or 16 bytes, and what remains is filled with values other than
        // zero. If a handler acted on it regardless, something would be drawn.
        payload.resize(needed - 1, 1);
        EXPECT_EQ(Answer(command, payload), kResultCameraFailed);
    }
    auto frame = Frame();
    ASSERT_TRUE(frame);
    // A plain pattern in every byte shows that none of the four commands reached the picture.
    EXPECT_EQ(frame->bytes, PatternBytes(NumberOf(frame->bytes), 230400));
}

TEST_F(CameraPort, ThePreviewWindowIsMadeOnceAndGoesWithTheConnection) {
    const int before = CPreviewDlg::LiveCount();
    EXPECT_EQ(Answer(CmdStopPreview), 0);  // before any preview: only the camera is stopped
    EXPECT_EQ(CPreviewDlg::LiveCount(), before);
    Previewing();
    // The second start reuses the window of the first, so the count below rises by one and not by
    // two.
    EXPECT_EQ(Answer(CmdStartPreview), 0);
    EXPECT_EQ(CPreviewDlg::LiveCount(), before + 1);
    EXPECT_EQ(Answer(CmdCloseApp), 0);
    EXPECT_TRUE(client->SeesEnd());
    client->Close();
    // The server ends on its own thread, so the test waits for it. The server object still exists
    // when the windows are counted, which means the window goes with the connection and not with
    // the destructor.
    EXPECT_TRUE(WaitFor([&] { return server->IsFinished(); }));
    EXPECT_EQ(CPreviewDlg::LiveCount(), before);
}

namespace {

// A camera whose snapshot file is gone by the time the server reads it.
class VanishingSnapshotCamera final : public CountedBaseImpl<CameraInterface> {
public:
    // The answers here and below claim a camera that is present, ready and previewing, so that the
    // server gets as far as reading the snapshot's file.
    bool HasCamera() override { return true; }
    void SetHasCamera(int) override {}
    plat::HRESULT InitializeCamera(int) override { return plat::S_OK; }
    void GetPreviewWindow(HWND*, RECT*) override {}
    void SetPreviewWindow(HWND, const RECT*) override {}
    bool StartPreview(HWND, const RECT*) override { return true; }
    plat::HRESULT SetSrcRect(const RECT*) override { return plat::S_OK; }
    std::uint8_t GetImageFlag() override { return 0; }
    void SetImageFlag(std::uint8_t) override {}
    void ShowCrossHairsCursor(int, int, int, int, int) override {}
    void ShowEllipse(int, int, int, int, int) override {}
    void ShowCrossHairs(int, int, int, int, int) override {}
    void ShowOverlay13(int, int, int, int, int) override {}
    void ShowOverlay14(int, int, int, int, int) override {}
    void ShowOverlay11(int, int, int, int) override {}
    void ShowOverlay15(int, int, int, int, int, int) override {}
    void EnableOverlay17(int, int) override {}
    void ShowGrid(int, int, int, int, int) override {}
    plat::HRESULT FormatDate(const char16_t*, plat::BSTR*) override { return plat::E_NOTIMPL; }
    void SetMirrorMode(int) override {}
    void GetMirrorMode(int*) override {}
    void StopPreview() override {}
    bool IsReady() override { return true; }
    bool IsCameraEnabled() override { return true; }
    void ApplyLedSettings() override {}
    // Claims success without writing a file, so the name given out further down leads nowhere.
    bool SnapPicture(const char16_t*) override { return true; }
    bool StartLiveVideo() override { return false; }
    void StopLiveVideo() override {}
    bool StorePicture() override { return false; }
    bool SetImage(const char16_t*) override { return false; }
    int GetLiveVideoState() override { return 2; }
    void SetLiveVideoState(int) override {}
    bool HasSnapshotFile() override { return true; }
    void DeleteSnapshotFile() override {}
    void SetPreviewTarget(HWND, const RECT*) override {}
    bool GrabPreviewFrame(std::uint32_t*, const std::uint8_t**) override { return false; }
    // Each call allocates a new string, which then belongs to the caller.
    plat::HRESULT GetSnapshotFileName(plat::BSTR* out) override {
        *out = plat::SysAllocString(plat::ToU16(PictureFolder() / "gone.jpg").c_str());
        return plat::S_OK;
    }
    void EmptyOperation() override {}

    // Has the signature SetCameraCreator expects and hands the new object over with a reference
    // for the caller.
    static plat::HRESULT Create(CameraInterface** out, void*) {
        *out = new VanishingSnapshotCamera;
        (*out)->AddRef();
        return plat::S_OK;
    }
};

} // namespace

TEST(CameraPortSnapshot, AnUnreadableSnapshotIsAFailureNotAShortTransfer) {
    // The creator is a static setting and must be in place while the server is constructed. It is
    // put back straight after that, so servers of other tests get the usual camera.
    CRemCamera_CE_Port::SetCameraCreator(&VanishingSnapshotCamera::Create);
    auto [serverFd, clientFd] = LoopbackPair();
    auto server = std::make_unique<CRemCamera_CE_Port>(kPortCamera, serverFd);
    CRemCamera_CE_Port::SetCameraCreator(nullptr);
    WireClient client(clientFd);
    ASSERT_TRUE(server->Start());
    ASSERT_TRUE(client.Write(CameraCommand(CmdTakeSnapshot)));
    auto r = client.ReadResponse();
    ASSERT_TRUE(r);
    // The failure arrives as the answer itself, before any size is announced. Once a size had gone
    // out, the client would be waiting for that many bytes.
    EXPECT_EQ(r->oCode, kResultCameraFailed);
    // The same probe as in the fixture: a clean answer here shows that no part of a transfer
    // followed the failure.
    ASSERT_TRUE(client.Write(CameraCommand(CmdFlush)));
    r = client.ReadResponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->type, kTypeResponse);
    EXPECT_EQ(r->oCode, 0);
}
