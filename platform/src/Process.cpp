// Starting programs with posix_spawn (an argument vector, never a shell), a process handle
// signalled by a watcher thread that reaps the child, process listing from /proc and ending.
#include "platform/Process.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "KernelObjects.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

// Starting, watching and ending meet in two places: the kernel object of a child and the table of
// requested exit codes. CreateProcess resolves the program, spawns it and hands a shared
// ProcessObject to a detached thread, which blocks until the child ends and then stores its exit
// code for GetExitCodeProcess. TerminateProcess records the wanted code before it signals, because
// the watcher may reap the child at once and looks the code up then. The process list and the
// priority class use none of this state and read /proc directly.
extern char** environ;

namespace plat {

namespace {

// Exit codes asked for by TerminateProcess, by child id: a child ended by a signal reports it.
struct Children {
    // Guards requestedCodes, which watcher threads and callers of TerminateProcess both touch.
    std::mutex lock;
    std::map<pid_t, DWORD> requestedCodes;
};

// Allocated once and not deleted, so a detached watcher can still use it while the process is
// exiting.
Children& TheChildren() {
    static auto* children = new Children;
    return *children;
}

// Process descriptors: signals and the wait for the end reach the very process, even if its id
// is reused meanwhile (called directly: not every C library declares them).
int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int SignalPidfd(int pidfd, int sig) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0)); }

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// A path is used as given (relative to the current folder); a bare name is looked up in the
// program's folder, then along PATH.
std::string ResolveProgram(const std::string& program) {
    // A slash anywhere makes it a path, so neither the program's folder nor PATH is searched.
    if (program.find('/') != std::string::npos) {
        if (program[0] == '/') return program;
        char cwd[PATH_MAX];
        // Made absolute now, because the child changes to its working folder before the program is
        // executed: "tools/x" started from /home/a must stay /home/a/tools/x.
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + program : program;
    }
    const std::string beside = ToUtf8(ProgramFolder()) + "/" + program;
    if (IsExecutable(beside)) return beside;
    const char* path = std::getenv("PATH");
    // The default applies when PATH is unset; a PATH that is set but empty gives no folders to
    // search.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        if (IsExecutable(candidate)) return candidate;
    }
    // Nothing was found: the spawn then fails on this path and its error reaches the caller.
    return beside;
}

// Turns a wait status into an exit code. With code 5 requested, a child killed by SIGTERM gives 5,
// but one that catches the signal and exits with 0 gives 0. The request is removed here, so it
// cannot colour a later child with the same id.
DWORD ExitCodeOf(pid_t pid, int status) {
    Children& children = TheChildren();
    std::lock_guard<std::mutex> guard(children.lock);
    auto requested = children.requestedCodes.find(pid);
    DWORD code;
    if (requested != children.requestedCodes.end()) {
        code = requested->second;
        children.requestedCodes.erase(requested);
        if (WIFEXITED(status)) code = static_cast<DWORD>(WEXITSTATUS(status));  // it ended on its own
    } else if (WIFEXITED(status)) {
        code = static_cast<DWORD>(WEXITSTATUS(status));
    } else {
        // Ended by a signal nobody asked for here: the shell convention, so SIGKILL (9) gives 137.
        code = 128u + static_cast<DWORD>(WTERMSIG(status));
    }
    return code;
}

// Holds its own reference, so the object outlives the caller's handle until the end has been
// recorded.
void WatchChild(std::shared_ptr<kernel::ProcessObject> process) {
    const auto pid = static_cast<pid_t>(process->pid);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    // If waitpid fails there is no status to decode, and the process is still reported as ended,
    // with code 1.
    const DWORD code = reaped == pid ? ExitCodeOf(pid, status) : 1u;
    kernel::SetProcessEnded(*process, code);
}

// Reads up to the first NUL: from cmdline that is the first argument, from comm the whole line
// with its newline. A file that cannot be opened gives an empty string.
std::string ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Waits until the process behind the pid descriptor has ended; false on time-out.
bool WaitEnded(int pidfd, int milliseconds) {
    // A pid descriptor becomes readable when its process ends, also for processes that are not
    // children and that waitpid would refuse.
    pollfd entry{pidfd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

// Applied twice by TerminateProcess: after SIGTERM and again after SIGKILL.
constexpr int kTerminateGraceMs = 1000;
constexpr DWORD kErrorDirectory = 267;  // ERROR_DIRECTORY: the working folder is missing

} // namespace

HANDLE CreateProcess(std::u16string_view program, const std::vector<std::u16string>& arguments, DWORD* processId,
                     std::u16string_view workingFolder) {
    // A NUL inside the name would cut the C string short and start another program; arguments are
    // checked for the same reason.
    if (program.empty() || program.find(u'\0') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string given = ToUtf8(program);
    const std::string path = ResolveProgram(given);
    // The program sees the name as the caller gave it in argv[0], not the resolved path.
    std::vector<std::string> args{given};
    for (const auto& argument : arguments) {
        if (argument.find(u'\0') != std::u16string::npos) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        args.push_back(ToUtf8(argument));
    }
    std::vector<char*> argv;
    // Taken only once args is complete: a growing vector moves its strings and would leave these
    // pointers dangling.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    const std::string folder = ToUtf8(workingFolder);
    // Without a folder the child inherits the current one.
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The child starts with default signal handling and nothing blocked, whatever this process set.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Handlers are dropped by exec anyway, but an ignored signal would stay ignored in the new
    // program.
    for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM})
        sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int err = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (err != 0) {
        // ENOENT can mean the program or the working folder; looking for the folder tells the two
        // apart.
        SetLastError(err == ENOENT && !folder.empty() && ::access(folder.c_str(), F_OK) != 0
                         ? kErrorDirectory
                         : Win32ErrorFromErrno(err));
        return nullptr;
    }

    auto process = std::make_shared<kernel::ProcessObject>(static_cast<DWORD>(pid));
    try {
        std::thread(WatchChild, process).detach();
    } catch (const std::system_error&) {
        // Without a watcher the child would stay a zombie: end it and report the failure.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (processId) *processId = static_cast<DWORD>(pid);
    return kernel::AddHandle(std::move(process));
}

bool GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto object = kernel::ResolveAs<kernel::ProcessObject>(process, kernel::Kind::Process);
    if (!object || !exitCode) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> guard(kernel::Lock());
    *exitCode = object->ended ? object->exitCode : STILL_ACTIVE;
    return true;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> entries;
    DIR* proc = ::opendir("/proc");
    if (!proc) {
        SetLastError(Win32ErrorFromErrno(errno));
        return entries;
    }
    while (dirent* item = ::readdir(proc)) {
        // Process folders are the entries whose whole name is a number; "self" or "meminfo" stop
        // the conversion early and are skipped.
        char* end = nullptr;
        const unsigned long pid = std::strtoul(item->d_name, &end, 10);
        if (!end || *end || pid == 0 || pid > UINT32_MAX) continue;
        const std::string base = std::string("/proc/") + item->d_name;
        ProcessEntry entry;
        entry.processId = static_cast<DWORD>(pid);
        char exe[PATH_MAX];
        // Readlink adds no terminator, so the length it returns bounds the string. It fails for
        // kernel threads and for processes we may not inspect, which then get a name but no
        // exePath.
        const ssize_t n = ::readlink((base + "/exe").c_str(), exe, sizeof exe - 1);
        std::string name;
        if (n > 0) {
            std::string path(exe, static_cast<std::size_t>(n));
            // Linux adds this suffix to the link when the program file was removed or replaced
            // while running.
            const std::string deleted = " (deleted)";
            if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
                path.resize(path.size() - deleted.size());
            name = BaseName(path);
            entry.exePath = FromUtf8(path);
        } else {
            name = BaseName(ReadSmallFile(base + "/cmdline"));  // argv[0]
            if (name.empty()) {
                name = ReadSmallFile(base + "/comm");
                if (!name.empty() && name.back() == '\n') name.pop_back();
            }
        }
        if (name.empty()) continue;  // ended while we looked
        entry.exeFile = FromUtf8(name);
        entries.push_back(std::move(entry));
    }
    ::closedir(proc);
    return entries;
}

bool TerminateProcess(DWORD processId, DWORD exitCode) {
    const auto pid = static_cast<pid_t>(processId);
    // Larger ids would turn negative as pid_t.
    if (processId == 0 || processId > static_cast<DWORD>(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Ends at once, without exit handlers or static destructors; a parent sees the low 8 bits of
    // the code.
    if (pid == ::getpid()) ::_exit(static_cast<int>(exitCode));
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) {
        SetLastError(errno == ESRCH ? ERROR_INVALID_PARAMETER : Win32ErrorFromErrno(errno));
        return false;
    }
    {
        Children& children = TheChildren();
        std::lock_guard<std::mutex> guard(children.lock);
        // Must come before the signal, or the watcher could reap the child and find no request.
        children.requestedCodes[pid] = exitCode;
    }
    bool ok = SignalPidfd(pidfd, SIGTERM) == 0;
    if (!ok) {
        SetLastError(Win32ErrorFromErrno(errno));
        Children& children = TheChildren();
        std::lock_guard<std::mutex> guard(children.lock);
        children.requestedCodes.erase(pid);
    } else if (!WaitEnded(pidfd, kTerminateGraceMs)) {
        // SIGTERM can be caught or ignored, SIGKILL cannot. The result still tells whether SIGTERM
        // could be sent.
        SignalPidfd(pidfd, SIGKILL);
        WaitEnded(pidfd, kTerminateGraceMs);
    }
    ::close(pidfd);
    return ok;
}

bool SetPriorityClass(DWORD priorityClass) {
    int nice;
    switch (priorityClass) {
    case IDLE_PRIORITY_CLASS: nice = 19; break;
    case BELOW_NORMAL_PRIORITY_CLASS: nice = 10; break;
    case NORMAL_PRIORITY_CLASS: nice = 0; break;
    case ABOVE_NORMAL_PRIORITY_CLASS: nice = -5; break;
    case HIGH_PRIORITY_CLASS: nice = -10; break;
    case REALTIME_PRIORITY_CLASS: nice = -20; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return false;
    }
    kernel::SetBaseNice(nice);
    // Nice values are per thread here: apply the class to every thread, then the threads' own levels.
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        // The entries "." and ".." convert to 0 and are skipped.
        while (dirent* item = ::readdir(tasks)) {
            const long tid = std::strtol(item->d_name, nullptr, 10);
            if (tid > 0) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);  // best effort
        }
        ::closedir(tasks);
    }
    // After the loop, which has just overwritten the nice value of every thread it could reach.
    kernel::ApplyThreadPriorities();
    return true;
}

} // namespace plat
