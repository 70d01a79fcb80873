// The system service's camera geometry and its camera images.
#include "TestContext.h"
#include "interfaces/QelSystem.h"
#include "platform/Files.h"
#include <fstream>

namespace {

// Takes camera geometry and a picture through the system service and back, working in the
// fixture's folder. The geometry is written, the services are reopened and the values are read
// again. A picture goes in as a file and comes out through ExportResultImage along with the
// cursor, crop and flags given when it was stored. Image and result share a display name, and the
// test inserts the result row first because its final join needs one.
class CameraImages : public ServicesTest {
protected:
    QelPtr<QelSystem> System() { return Get<QelSystem>(kQelSystemId); }
    std::filesystem::path WriteJpeg(const std::string& name, const std::string& bytes) {
        const auto path = folder_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is handed out.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

} // namespace

TEST_F(CameraImages, GeometryIsKeptAcrossARestart) {
    {
        auto system = System();
        ASSERT_EQ(plat::S_OK, system->SetCameraCropRect(-20, -10, 40, 30));
        const int size[2] = {10, 12};
        const int offset[2] = {5, -7};
        ASSERT_EQ(plat::S_OK, system->SetCameraCursor(2, size, offset));
    }
    Reopen();
    auto system = System();
    // Filled with 9 so that an output the call leaves unwritten shows up in the comparison.
    int crop[4] = {9, 9, 9, 9};
    ASSERT_EQ(plat::S_OK, system->GetCameraCropRect(&crop[0], &crop[1], &crop[2], &crop[3]));
    EXPECT_EQ(std::vector<int>(crop, crop + 4), (std::vector<int>{-20, -10, 40, 30}));
    int kind = 0, size[2] = {}, offset[2] = {};
    ASSERT_EQ(plat::S_OK, system->GetCameraCursor(&kind, size, offset, 1));
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(size[0], 10);
    EXPECT_EQ(size[1], 12);
    EXPECT_EQ(offset[0], 5);
    EXPECT_EQ(offset[1], -7);
}

TEST_F(CameraImages, AStoredImageIsExportedWithItsGeometryAndLinkedToItsResult) {
    auto system = System();
    QelPtr<QelRecordSet> rows;
    ASSERT_TRUE(system->QueryDatabase(
        1, u"INSERT INTO AnalysisResults(DisplayName, TestDate, ModeID, Status) VALUES('17 Brass', '2026-12-26', 5, 0)",
        rows.Out()));
    // The length is given by hand: 2 marker bytes, 15 of text and 2 marker bytes make 19. There is
    // no decodable picture between the JPEG markers, so the export can match only if the bytes are
    // kept as they are.
    const std::string jpeg("\xFF\xD8 picture bytes \xFF\xD9", 19);
    const auto file = WriteJpeg("picture.jpg", jpeg);
    ASSERT_EQ(plat::S_OK, system->StoreCameraImage(u"17 Brass", plat::ToU16(file).c_str(), 1, 2, 30, 36, -5, 7, -40, -10,
                                                   20, 30, 1));
    // The picture file is the caller's: it is left where it is.
    EXPECT_TRUE(std::filesystem::exists(file));
    const auto exported = folder_ / "exported.jpg";
    CameraImageGeometry g;
    ASSERT_EQ(plat::S_OK, system->ExportResultImage(u"17 Brass", plat::ToU16(exported).c_str(), &g));
    EXPECT_EQ(Read(exported), jpeg);
    EXPECT_EQ(g.cursorKind, 2);
    EXPECT_EQ(g.cursorSize[0], 30);
    EXPECT_EQ(g.cursorSize[1], 36);
    EXPECT_EQ(g.cursorOffset[0], -5);
    EXPECT_EQ(g.cursorOffset[1], 7);
    EXPECT_EQ(std::vector<int>(g.crop, g.crop + 4), (std::vector<int>{-40, -10, 20, 30}));
    EXPECT_EQ(g.flags, 1);
    // The inner join yields a row only where an image's AnalysisID matches a result's ID, so a
    // count of 1 proves the link.
    ASSERT_TRUE(system->QueryDatabase(
        1, u"SELECT i.Name FROM CameraImages i JOIN AnalysisResults a ON a.ID = i.AnalysisID", rows.Out()));
    EXPECT_EQ(1, rows->GetRowCount());
}

TEST_F(CameraImages, MissingImagesAndFilesAreToldApartAndLoseNothing) {
    auto system = System();
    const auto target = WriteJpeg("old.jpg", "older picture");
    CameraImageGeometry g;
    // A marker value: S_FALSE must leave the caller's geometry and the existing target file
    // untouched.
    g.flags = 7;
    EXPECT_EQ(plat::S_FALSE, system->ExportResultImage(u"nobody", plat::ToU16(target).c_str(), &g));
    EXPECT_EQ(g.flags, 7);
    EXPECT_EQ(Read(target), "older picture");
    EXPECT_TRUE(plat::Failed(system->StoreCameraImage(u"nobody", plat::ToU16(folder_ / "none.jpg").c_str(), 1, 0, 0, 0,
                                                      0, 0, 0, 0, 0, 0, 0)));
    // Still S_FALSE, so the failed store left no image row under this name.
    EXPECT_EQ(plat::S_FALSE, system->ExportResultImage(u"nobody", plat::ToU16(target).c_str(), &g));
}
