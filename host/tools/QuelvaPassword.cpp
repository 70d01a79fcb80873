// Sets one of the built-in passwords of the measuring system: asks for the new password twice
// without echo and hands it to the system, which keeps only its salted hash.
//   QuelvaPassword <setting>      e.g. QuelvaPassword BuiltInFactoryPassword
// The folders are the host's: the registry, QUELVA_DATA and QUELVA_SETTINGS name them.
#include "framework/FactoryClient.h"
#include "interfaces/QelSystem.h"
#include "interfaces/QelSystemControl.h"
#include "platform/Text.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// Turns a setting name from a fixed list and two matching input lines into a stored password. The
// name, the input, the match and the length are checked before the system objects are created, so
// a mistake there ends the run early. Later outcomes all pass through the same release and
// shutdown steps. The exit status is 2 for wrong usage, 1 for other failures and 0 once both the
// write and the flush have succeeded.
constexpr const char16_t* kStore = u"UI";
constexpr const char* kSettings[] = {"BuiltInServicePassword", "BuiltInFactoryPassword", "BuiltInUserPassword",
                                     "EngineerPassword",       "AdminFallbackPassword",  "OperatorFallbackPassword"};
constexpr std::size_t kMaxPasswordBytes = 256;

int Usage() {
    std::fprintf(stderr, "Usage: QuelvaPassword <setting>\nSettings:");
    for (const char* name : kSettings) std::fprintf(stderr, " %s", name);
    std::fprintf(stderr, "\n");
    return 2;
}

// One line from the standard input, not shown on a terminal; false at its end.
bool AskHidden(const char* prompt, std::string& line) {
    std::fprintf(stderr, "%s", prompt);
    std::fflush(stderr);
    termios old{};
    // False for piped input, so the terminal calls are skipped and old is restored only if it was
    // really read.
    const bool terminal = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (terminal) {
        termios quiet = old;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        // Still echoes the newline, so the cursor moves on after the hidden text; without a
        // terminal the code prints that newline itself.
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    else std::fprintf(stderr, "\n");
    // Input with CRLF line ends would otherwise carry the carriage return into the password:
    // "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return got;
}

template <typename T>
T* Create(const char16_t* id) {
    // The cast is unchecked, so T must fit the ID. The caller must release a non-null result.
    QelObject* object = nullptr;
    return plat::Succeeded(QelCreateObjectClient(id, &object, nullptr)) ? static_cast<T*>(object) : nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Usage();
    const char* setting = nullptr;
    for (const char* name : kSettings)
        if (std::strcmp(argv[1], name) == 0) setting = name;
    if (!setting) return Usage();

    std::string first, second;
    if (!AskHidden("New password: ", first) || !AskHidden("The same again: ", second)) {
        std::fprintf(stderr, "No password given; nothing changed.\n");
        return 1;
    }
    if (first != second) {
        std::fprintf(stderr, "The two passwords differ; nothing changed.\n");
        return 1;
    }
    // The limit counts UTF-8 bytes, not characters: 200 letters of two bytes each make 400 and are
    // refused.
    if (first.empty() || first.size() > kMaxPasswordBytes) {
        std::fprintf(stderr, "A password has 1 to %zu bytes; nothing changed.\n", kMaxPasswordBytes);
        return 1;
    }
    const std::u16string password = plat::FromUtf8(first);
    first.assign(first.size(), '\0');
    second.assign(second.size(), '\0');

    QelSystemControl* control = Create<QelSystemControl>(kQelSystemControlId);
    QelSystem* system = Create<QelSystem>(kQelSystemId);
    int status = 1;
    if (!system) {
        std::fprintf(stderr, "The measuring system cannot be loaded; nothing changed.\n");
    } else {
        std::u16string file, reason;
        // An unopenable database is reported with its reason before any write is tried. The flush
        // runs only if the setting was accepted.
        if (system->GetDatabaseProblem(file, reason)) {
            std::fprintf(stderr, "The database %s cannot be opened: %s; nothing changed.\n", plat::ToUtf8(file).c_str(),
                         plat::ToUtf8(reason).c_str());
        } else if (plat::Failed(system->SetPasswordSetting(kStore, plat::FromUtf8(setting).c_str(), password.c_str())) ||
                   plat::Failed(system->Flush())) {
            std::fprintf(stderr, "The password could not be stored; nothing changed.\n");
        } else {
            std::fprintf(stderr, "%s is changed; it takes effect at the next login or prompt.\n", setting);
            status = 0;
        }
        system->Release();
    }
    // Comes after the system's own reference is released, and runs after a failed store too.
    if (control) {
        control->ShutdownSystem();
        control->Release();
    }
    return status;
}
