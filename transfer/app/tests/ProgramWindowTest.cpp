// The transfer tool as the program itself shows it: started as a process with the window probe,
// its dialog reads whole at its own size and at both window sizes, in the faces the program
// installs rather than the system's default face.
#include "DialogFixture.h"
#include "platform/Kernel.h"
#include "platform/Process.h"
#include <QFontInfo>
#include <map>

namespace app::test {
namespace {

using ProgramWindow = DialogFixture;

// Each probed text by its caption: the face and the pixel size it is drawn in.
std::map<std::string, std::pair<std::string, int>> Faces(const std::string& report) {
    std::map<std::string, std::pair<std::string, int>> faces;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string id, face, pixels, text;
        std::getline(fields, id, '\t');
        std::getline(fields, face, '\t');
        std::getline(fields, pixels, '\t');
        std::getline(fields, text);
        faces[text] = {face, std::atoi(pixels.c_str())};
    }
    return faces;
}

TEST_F(ProgramWindow, TheRealTransferToolShowsEveryCaptionWholeInTheFacesItInstalls) {
    const fs::path probe = folder_ / "probe";
    fs::create_directories(probe);
    const fs::path bin = plat::FromU16(plat::ProgramFolder());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The program's data and the handheld it sees are the scratch folder's.
    setenv("QUELVA_DATA", (folder_ / "data").c_str(), 1);
    setenv("QUELVA_DEVICE_ROOT", device_.c_str(), 1);
    setenv("LD_PRELOAD", (bin / "window_probe.so").c_str(), 1);
    setenv("QUELVA_WINDOW_PROBE", probe.c_str(), 1);
    setenv("QUELVA_WINDOW_PROBE_WINDOW", "Программное обеспечение", 1);
    // A sanitized build's runtime would refuse to come after the probe.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
    plat::HANDLE process = plat::CreateProcess(plat::ProgramFolder() + u"/Hostdesk", {});
    for (const char* name : {"LD_PRELOAD", "QUELVA_WINDOW_PROBE", "QUELVA_WINDOW_PROBE_WINDOW", "QUELVA_DATA", "QUELVA_DEVICE_ROOT"})
        unsetenv(name);
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(plat::WaitForSingleObject(process, 60000), 0u);
    plat::CloseHandle(process);

    ASSERT_TRUE(fs::exists(probe / "findings.txt")) << "the program showed no dialog";
    EXPECT_EQ(ReadText(probe / "findings.txt"), "");
    QFont franklin(QStringLiteral("Franklin Gothic"));
    franklin.setPixelSize(16);
    const std::string substitute = QFontInfo(franklin).family().toStdString();
    ASSERT_NE(substitute, "DejaVu Sans");
    const auto faces = Faces(ReadText(probe / "fonts.txt"));
    for (const char* caption : {"Профили(СН) на ПК", "Закрыть прилож.инстр.", "Экспорт. в прибор", "Только импорт.данные",
                                "Экспорт.эмпирич.режим в прибор", "Пуск", "Выход"}) {
        SCOPED_TRACE(caption);
        ASSERT_EQ(faces.count(caption), 1u);
        EXPECT_EQ(faces.at(caption).first, substitute);
        EXPECT_EQ(faces.at(caption).second, 16);
    }
    const fs::path screenshots = bin / ".." / "screenshots";
    fs::create_directories(screenshots);
    for (const char* size : {"717x543", "807x645", "800x600"}) {
        const fs::path shot = probe / (std::string("window-") + size + ".png");
        ASSERT_TRUE(fs::exists(shot)) << size;
        fs::copy_file(shot, screenshots / (std::string("transfer-tool-program-") + size + ".png"),
                      fs::copy_options::overwrite_existing);
    }
}

} // namespace
} // namespace app::test
