// Writing and copying through descriptors: a copy longer than one buffer from the reader's offset,
// and each failure named by its errno and its side.
#include "platform/Descriptors.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Opens files for the descriptor tests and closes them when the test ends, also when an ASSERT
// leaves it early. The tests prepare files in a scratch folder, pass raw descriptors to
// plat::CopyAll and plat::WriteAllTo, and read the result back through a separate stream. A failed
// open leaves a negative descriptor, so each test checks get() before using it.
class Fd {
public:
    Fd(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(Descriptors, CopiesFromTheReadersOffsetToItsEnd) {
    const fs::path folder = ScratchFolder();
    std::string text(200000, '\0');
    // The pattern repeats every 251 bytes, which fits no power-of-two buffer, so a lost, repeated
    // or shifted block changes the text.
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 % 251);
    // The temporary stream closes at the end of the statement, so the data is in the file before
    // it is opened for reading.
    std::ofstream(folder / "in", std::ios::binary) << text;
    Fd in(folder / "in", O_RDONLY), out(folder / "out", O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_GE(in.get(), 0);
    ASSERT_GE(out.get(), 0);
    ASSERT_EQ(::lseek(in.get(), 10, SEEK_SET), 10);
    // Starts as the opposite of the expected answer, so the check fails if CopyAll never sets it.
    bool readFailed = true;
    EXPECT_EQ(plat::CopyAll(in.get(), out.get(), &readFailed), 0);
    EXPECT_FALSE(readFailed);
    EXPECT_EQ(ReadText(folder / "out"), text.substr(10));
}

TEST(Descriptors, AFailureGivesItsErrnoAndItsSide) {
    const fs::path folder = ScratchFolder();
    std::ofstream(folder / "in", std::ios::binary) << "some text";
    // On Linux, writes to /dev/full fail with ENOSPC, which gives a full disk without filling one.
    Fd in(folder / "in", O_RDONLY), writeOnly(folder / "w", O_WRONLY | O_CREAT), full("/dev/full", O_WRONLY);
    ASSERT_GE(in.get(), 0);
    ASSERT_GE(writeOnly.get(), 0);
    if (full.get() < 0) GTEST_SKIP() << "no /dev/full here";
    struct Case {
        const char* what;
        int in, out, error;
        bool readFailed;
    };
    // Using one descriptor for both sides fails on the side its open mode forbids: the write-only
    // one when read, the read-only one when written.
    const Case cases[] = {
        {"a reader that cannot read", writeOnly.get(), writeOnly.get(), EBADF, true},
        {"a writer that cannot write", in.get(), in.get(), EBADF, false},
        {"a full device", in.get(), full.get(), ENOSPC, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Another case may already have read the text; at its end there would be nothing to write
        // and so no write error.
        ASSERT_EQ(::lseek(in.get(), 0, SEEK_SET), 0);
        bool readFailed = !c.readFailed;
        EXPECT_EQ(plat::CopyAll(c.in, c.out, &readFailed), c.error);
        EXPECT_EQ(readFailed, c.readFailed);
    }
    std::size_t written = 99;
    EXPECT_EQ(plat::WriteAllTo(full.get(), "abc", 3, &written), ENOSPC);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(plat::WriteAllTo(writeOnly.get(), "abc", 3, &written), 0);
    EXPECT_EQ(written, 3u);
    // Exactly "abc" also shows that the first case wrote nothing to this file.
    EXPECT_EQ(ReadText(folder / "w"), "abc");
}
