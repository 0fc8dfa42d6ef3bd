// Fault injection for the tests, loaded with LD_PRELOAD into a run of a
// program: makes chosen system calls fail, and logs the calls made.
//
//   ASSEMBLE_FAULT="NAME:ERRNO:FIRST:COUNT[,...]"  calls of NAME number
//       FIRST (from 1) to FIRST+COUNT-1 fail with ERRNO (a number); a
//       COUNT of 0 fails every call from FIRST on.
//   ASSEMBLE_FAULT_LOG=PATH  appends the name of each call made, a line
//       each, with " failed" after one made to fail.
//
// Only the calls below are watched; each goes to the next definition (the
// C library's) when it does not fail.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

/// Counts the call of `name`; nonzero (the errno to fail with) when it is to fail.
int fault_for(const char *name)
{
    static ssize_t (*real_write)(int, const void *, size_t);
    const char *faults = getenv("ASSEMBLE_FAULT");
    const char *log = getenv("ASSEMBLE_FAULT_LOG");
    static struct { char name[32]; long calls; } counts[32];
    int error = 0;
    pthread_mutex_lock(&lock);
    long call = 0;
    for (int i = 0; i < 32; ++i) {
        if (counts[i].name[0] == '\0') {
            strncpy(counts[i].name, name, sizeof counts[i].name - 1);
        }
        if (strcmp(counts[i].name, name) == 0) {
            call = ++counts[i].calls;
            break;
        }
    }
    for (const char *at = faults; at != NULL && *at != '\0';) {
        const char *colon = strchr(at, ':');
        if (colon == NULL)
            break;
        int number;
        long first = 0, count = 0;
        const int matches = static_cast<size_t>(colon - at) == strlen(name) && strncmp(at, name, strlen(name)) == 0;
        char *end;
        number = static_cast<int>(strtol(colon + 1, &end, 10));
        if (*end == ':')
            first = strtol(end + 1, &end, 10);
        if (*end == ':')
            count = strtol(end + 1, &end, 10);
        if (matches && call >= first && (count == 0 || call < first + count))
            error = number;
        at = *end == ',' ? end + 1 : end + strlen(end);
    }
    if (log != NULL) {
        if (real_write == NULL)
            real_write = reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(dlsym(RTLD_NEXT, "write"));
        auto real_open = reinterpret_cast<int (*)(const char *, int, ...)>(dlsym(RTLD_NEXT, "open"));
        int fd = real_open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            real_write(fd, name, strlen(name));
            real_write(fd, error ? " failed\n" : "\n", error ? 8 : 1);
            close(fd);
        }
    }
    pthread_mutex_unlock(&lock);
    return error;
}

} // namespace

/// The next definition of `name`: the C library's.
template <typename function>
function next_of(const char *name)
{
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

#define FAIL_OR(name, value) do { int e = fault_for(name); if (e != 0) { errno = e; return value; } } while (0)

extern "C" {

ssize_t pwrite(int fd, const void *data, size_t size, off_t at)
{
    static const auto next = next_of<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    FAIL_OR("pwrite", -1);
    return next(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void *data, size_t size, off_t at)
{
    static const auto next = next_of<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite64");
    FAIL_OR("pwrite", -1);
    return next(fd, data, size, at);
}

int fsync(int fd)
{
    static const auto next = next_of<int (*)(int)>("fsync");
    FAIL_OR("fsync", -1);
    return next(fd);
}

int rename(const char *from, const char *to)
{
    static const auto next = next_of<int (*)(const char *, const char *)>("rename");
    FAIL_OR("rename", -1);
    return next(from, to);
}

int link(const char *from, const char *to)
{
    static const auto next = next_of<int (*)(const char *, const char *)>("link");
    FAIL_OR("link", -1);
    return next(from, to);
}

int unlink(const char *path)
{
    static const auto next = next_of<int (*)(const char *)>("unlink");
    FAIL_OR("unlink", -1);
    return next(path);
}

int fchmod(int fd, mode_t mode)
{
    static const auto next = next_of<int (*)(int, mode_t)>("fchmod");
    FAIL_OR("fchmod", -1);
    return next(fd, mode);
}

int fchown(int fd, uid_t user, gid_t group)
{
    static const auto next = next_of<int (*)(int, uid_t, gid_t)>("fchown");
    FAIL_OR("fchown", -1);
    return next(fd, user, group);
}

int flock(int fd, int operation)
{
    static const auto next = next_of<int (*)(int, int)>("flock");
    FAIL_OR("flock", -1);
    return next(fd, operation);
}

} // extern "C"
