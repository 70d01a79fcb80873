// The physics tables' functions this system calls, each bound to the library on its first call.
// The definitions are hidden: a module's own calls reach them, and nothing outside it sees two
// of each name.
#pragma GCC visibility push(hidden)
#include <xraylib.h>
#pragma GCC visibility pop

#include <dlfcn.h>
#include <cstdio>
#include <cstdlib>

namespace {

void* Library() {
    // Loaded once per module; a second load of the same library is the same copy.
    static void* const library = [] {
        void* handle = ::dlopen(XRL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            // Without its physics tables the calculation has no answer to give.
            std::fprintf(stderr, "cannot load the physics tables (%s): %s\n", XRL_SONAME, ::dlerror());
            std::abort();
        }
        return handle;
    }();
    return library;
}

template <typename Function>
Function Bound(const char* name) {
    void* symbol = ::dlsym(Library(), name);
    if (!symbol) {
        std::fprintf(stderr, "the physics tables (%s) have no %s\n", XRL_SONAME, name);
        std::abort();
    }
    return reinterpret_cast<Function>(symbol);
}

} // namespace

#define XRL_ON_DEMAND(Result, Name, Parameters, Arguments)                                                 \
    extern "C" Result Name Parameters {                                                                     \
        static const auto bound = Bound<Result(*) Parameters>(#Name);                                       \
        return bound Arguments;                                                                             \
    }

XRL_ON_DEMAND(char*, AtomicNumberToSymbol, (int z, xrl_error** error), (z, error))
XRL_ON_DEMAND(int, SymbolToAtomicNumber, (const char* symbol, xrl_error** error), (symbol, error))
XRL_ON_DEMAND(void, xrlFree, (void* pointer), (pointer))
XRL_ON_DEMAND(double, AtomicWeight, (int z, xrl_error** error), (z, error))
XRL_ON_DEMAND(double, ElementDensity, (int z, xrl_error** error), (z, error))
XRL_ON_DEMAND(double, CS_Total, (int z, double energy, xrl_error** error), (z, energy, error))
XRL_ON_DEMAND(double, CS_Photo, (int z, double energy, xrl_error** error), (z, energy, error))
XRL_ON_DEMAND(double, CS_FluorLine_Kissel_Cascade, (int z, int line, double energy, xrl_error** error),
              (z, line, energy, error))
XRL_ON_DEMAND(double, DCS_Rayl, (int z, double energy, double theta, xrl_error** error), (z, energy, theta, error))
XRL_ON_DEMAND(double, DCS_Compt, (int z, double energy, double theta, xrl_error** error), (z, energy, theta, error))
XRL_ON_DEMAND(double, EdgeEnergy, (int z, int shell, xrl_error** error), (z, shell, error))
XRL_ON_DEMAND(double, JumpFactor, (int z, int shell, xrl_error** error), (z, shell, error))
XRL_ON_DEMAND(double, FluorYield, (int z, int shell, xrl_error** error), (z, shell, error))
XRL_ON_DEMAND(double, LineEnergy, (int z, int line, xrl_error** error), (z, line, error))
XRL_ON_DEMAND(double, RadRate, (int z, int line, xrl_error** error), (z, line, error))
