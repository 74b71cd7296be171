// A libfiu failure point for linkat, which libfiu's POSIX preload module
// does not wrap: preloaded beside it (under fiu-run), "posix/io/dir/linkat"
// fails the call with the errno given as its failinfo (EIO when none), as
// the module's own points fail theirs. The e2e tests fail the naming of a
// Permanent update's unnamed copy with it.
#include <dlfcn.h>
#include <fiu.h>

#include <cerrno>
#include <cstdint>

extern "C" int linkat(int fromDirectory, const char* from, int toDirectory, const char* to, int flags)
{
    using Linkat = int (*)(int, const char*, int, const char*, int);
    static const auto real = reinterpret_cast<Linkat>(dlsym(RTLD_NEXT, "linkat"));
    if (fiu_fail("posix/io/dir/linkat") != 0) {
        const auto info = reinterpret_cast<std::intptr_t>(fiu_failinfo());
        errno = info != 0 ? static_cast<int>(info) : EIO;
        return -1;
    }
    return real(fromDirectory, from, toDirectory, to, flags);
}
