// The portable bundle's bin/quorvanta: starts the program (libexec/quorvanta)
// with the arguments it was given. Two groups of libraries are carried in
// lib/compat/ and used only where the system's own copy is missing or older:
//   cxx    the C++ runtime (a newer system's libraries, a GL driver say, may
//          need its newer runtime);
//   glib   GLib, whose modules on the system (GSettings' dconf, gvfs) are
//          built for the system's GLib and may call what an older one lacks.
// Every other library comes from lib/ (the program's RPATH) or the system.
//
// Written against the C library alone (no C++ runtime is linked): it must
// start where the system's C++ runtime is too old for the program.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Versions {
    long glibcxx = -1; // N of the highest GLIBCXX_3.4.N
    long cxxabi = -1; // N of the highest CXXABI_1.3.N
};

// The highest numbers of the version names a library file holds.
void scan(const char *data, size_t size, const char *prefix, long *highest)
{
    const size_t length = strlen(prefix);
    for (const char *at = data; at + length < data + size;) {
        const char *found = static_cast<const char *>(memmem(at, static_cast<size_t>(data + size - at), prefix, length));
        if (!found)
            break;
        const char *digits = found + length;
        long number = 0;
        const char *end = digits;
        while (end < data + size && *end >= '0' && *end <= '9' && end - digits < 6)
            number = number * 10 + (*end++ - '0');
        // A whole name: preceded and followed by a NUL, with at least one digit.
        if (end > digits && end < data + size && *end == '\0' && found > data && found[-1] == '\0' && number > *highest)
            *highest = number;
        at = found + length;
    }
}

bool versionsOf(const char *path, Versions *versions)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size <= 0) {
        close(fd);
        return false;
    }
    void *map = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (map == MAP_FAILED)
        return false;
    scan(static_cast<const char *>(map), static_cast<size_t>(info.st_size), "GLIBCXX_3.4.", &versions->glibcxx);
    scan(static_cast<const char *>(map), static_cast<size_t>(info.st_size), "CXXABI_1.3.", &versions->cxxabi);
    munmap(map, static_cast<size_t>(info.st_size));
    return true;
}

// Whether the system's C++ runtime lacks a version the bundle's copy has.
bool needsBundledRuntime(const char *bundled)
{
    Versions ours;
    if (!versionsOf(bundled, &ours))
        return false; // no copy in the bundle: the system's it is
    void *system = dlopen("libstdc++.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!system)
        return true;
    struct link_map *map = nullptr;
    Versions theirs;
    const bool read = dlinfo(system, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && versionsOf(map->l_name, &theirs);
    if (!read)
        return true;
    return theirs.glibcxx < ours.glibcxx || theirs.cxxabi < ours.cxxabi;
}

// GLib's minor version (its major is 2) in a loaded copy, or -1.
long glibMinor(void *library)
{
    const void *minor = library ? dlsym(library, "glib_minor_version") : nullptr;
    return minor ? static_cast<long>(*static_cast<const unsigned *>(minor)) : -1;
}

// Whether the system has no GLib, or an older one than the bundle's copy.
bool needsBundledGLib(const char *bundled)
{
    if (access(bundled, R_OK) != 0)
        return false;
    // The system's first: once the bundle's copy is loaded, its name would
    // find that copy.
    const long theirs = glibMinor(dlopen("libglib-2.0.so.0", RTLD_LAZY | RTLD_LOCAL));
    if (theirs < 0)
        return true;
    return theirs < glibMinor(dlopen(bundled, RTLD_LAZY | RTLD_LOCAL));
}

// Puts `folder` before the rest of LD_LIBRARY_PATH: searched after the
// program's own lib/ and before the system's folders. Programs the app starts
// inherit it; the copies there are newer than the system's (or the system
// has none), which they accept.
void prependLibraryPath(const char *folder)
{
    const char *before = getenv("LD_LIBRARY_PATH");
    const size_t size = strlen(folder) + (before ? strlen(before) + 1 : 0) + 1;
    char *value = static_cast<char *>(malloc(size));
    if (!value)
        return;
    if (before && *before)
        snprintf(value, size, "%s:%s", folder, before);
    else
        snprintf(value, size, "%s", folder);
    setenv("LD_LIBRARY_PATH", value, 1);
    free(value);
}

// Whether the dynamic linker would read `path` as something else than one
// folder: ':' and ';' end an entry of LD_LIBRARY_PATH (the rest would be a
// folder of its own, relative to wherever the program runs), and '$' starts
// a token ($ORIGIN, $LIB, $PLATFORM) it replaces, in the search path and in
// a path handed to dlopen alike.
bool readAsAnotherPath(const char *path)
{
    return strpbrk(path, ":;$") != nullptr;
}

// `path` with its last `count` steps cut off (in place).
void parentOf(char *path, int count)
{
    for (int i = 0; i < count; ++i) {
        char *slash = strrchr(path, '/');
        if (!slash || slash == path) {
            strcpy(path, "/");
            return;
        }
        *slash = '\0';
    }
}

} // namespace

int main(int argc, char **argv)
{
    (void)argc;
    char root[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", root, sizeof root - 1);
    if (length <= 0) {
        fputs("quorvanta: cannot find the bundle\n", stderr);
        return 127;
    }
    root[length] = '\0';
    parentOf(root, 2); // <bundle>/bin/quorvanta -> <bundle>

    char program[PATH_MAX];
    char cxx[PATH_MAX];
    char glib[PATH_MAX];
    char cxxFile[PATH_MAX];
    char glibFile[PATH_MAX];
    const int room = static_cast<int>(PATH_MAX);
    if (snprintf(program, sizeof program, "%s/libexec/quorvanta", root) >= room
        || snprintf(cxx, sizeof cxx, "%s/lib/compat/cxx", root) >= room
        || snprintf(glib, sizeof glib, "%s/lib/compat/glib", root) >= room
        || snprintf(cxxFile, sizeof cxxFile, "%s/libstdc++.so.6", cxx) >= room
        || snprintf(glibFile, sizeof glibFile, "%s/libglib-2.0.so.0", glib) >= room) {
        fputs("quorvanta: the bundle's path is too long\n", stderr);
        return 127;
    }

    // The last one prepended is searched first; the two groups share no library.
    // A bundle whose path the linker would read otherwise uses the system's
    // copies alone: its own would be looked for elsewhere.
    if (readAsAnotherPath(root)) {
        fprintf(stderr, "quorvanta: the bundle's folder name holds ':', ';' or '$', so its own copies of the C++ "
                        "runtime and GLib are not used; if it does not start, move it to a folder without them\n");
    } else {
        if (needsBundledGLib(glibFile))
            prependLibraryPath(glib);
        if (needsBundledRuntime(cxxFile))
            prependLibraryPath(cxx);
    }

    // argv[0] stays as given: the windows' class comes from its name.
    execv(program, argv);
    fprintf(stderr, "quorvanta: cannot start %s: %s\n", program, strerror(errno));
    return 127;
}
