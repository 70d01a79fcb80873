// A program started as a child for a whole-process benchmark: one of its outputs comes back on a
// pipe, read until a note appears; ended with SIGTERM and waited for.
#pragma once
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

struct Child {
    pid_t pid = -1;
    int output = -1;  // the read end of the noted output
    std::string seen;  // what came on it so far
};

// Starts argv[0] with its output `noted` (STDOUT_FILENO or STDERR_FILENO) on a pipe and the other
// one on /dev/null.
inline Child Spawn(const std::vector<std::string>& argv, int noted) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], noted);
    posix_spawn_file_actions_addopen(&actions, noted == STDOUT_FILENO ? STDERR_FILENO : STDOUT_FILENO,
                                     "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    child.output = fds[0];
    return child;
}

// Reads the child's noted output until `done` holds for what came; false when the output ends
// or it takes too long.
template <typename Done>
bool ReadUntil(Child& child, Done done, int giveUpMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(giveUpMs);
    while (!done(child.seen)) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || child.output < 0) return false;
        pollfd fd{child.output, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n <= 0) return false;
        child.seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

inline bool WaitForNote(Child& child, const std::string& note, int giveUpMs) {
    return ReadUntil(child, [&](const std::string& seen) { return seen.find(note) != std::string::npos; }, giveUpMs);
}

// The rest of the line after the note, once the line is whole; empty when it does not come.
inline std::string LineAfter(Child& child, const std::string& note, int giveUpMs) {
    auto lineEnd = [&](const std::string& seen) {
        const std::size_t at = seen.find(note);
        return at == std::string::npos ? std::string::npos : seen.find('\n', at + note.size());
    };
    if (!ReadUntil(child, [&](const std::string& seen) { return lineEnd(seen) != std::string::npos; }, giveUpMs))
        return {};
    const std::size_t start = child.seen.find(note) + note.size();
    return child.seen.substr(start, lineEnd(child.seen) - start);
}

inline void End(Child& child) {
    if (child.pid > 0) {
        ::kill(child.pid, SIGTERM);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
    }
    if (child.output >= 0) ::close(child.output);
    child = {};
}

} // namespace bench
