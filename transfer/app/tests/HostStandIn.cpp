// Stands in for the host in the transfer tool's tests: writes its arguments, one a line, to
// "<own path>.args", then stays until "<own path>.hold" is gone (at most 60 s).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe");
    {
        std::ofstream out(self.string() + ".args.tmp", std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        out << "cwd=" << std::filesystem::current_path().string() << '\n';
    }
    std::filesystem::rename(self.string() + ".args.tmp", self.string() + ".args");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::filesystem::exists(self.string() + ".hold") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 0;
}
