// Unpacking an update archive from the network. The input is either the
// archive's raw bytes (first byte even), or (first byte odd) a list of
// entries that this harness writes as a tar or tar.gz: files, folders,
// symbolic and hard links and fifos with chosen modes, on paths and link
// targets made of a few names, "." and "..", so that links to links, paths
// written twice and steps through links come up often.
//
// After every unpacking, taken or refused: the kernel resolves every link in
// the unpacked tree (openat2 with RESOLVE_BENEATH from the bundle's folder)
// to something inside the bundle, no file keeps a set-id or others-write
// bit, and nothing beside the unpack folder was touched.
#include "FuzzSupport.h"

#include "Distribution/UpdateArchive.h"
#include "Support/Error.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Reader {
    const uint8_t *data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// A path of up to four steps from a small set of names.
QString path(Reader &in)
{
    static const char *const steps[] = {"Quorvanta", "a", "b", "..", ".", "bin", "lib", "", "c", "Quorvanta"};
    const int count = 1 + in.byte() % 4;
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::fromLatin1(steps[in.byte() % (sizeof steps / sizeof *steps)]);
    return out.join(QLatin1Char('/'));
}

// The entries the input describes, written as a tar (or tar.gz).
QByteArray written(Reader &in)
{
    const bool gzip = in.byte() & 1;
    struct archive *writer = archive_write_new();
    if (gzip)
        archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    QByteArray buffer(1 << 20, '\0');
    size_t used = 0;
    archive_write_open_memory(writer, buffer.data(), static_cast<size_t>(buffer.size()), &used);
    for (int entries = 0; !in.done() && entries < 24; ++entries) {
        const uint8_t kind = in.byte() % 5;
        const int high = in.byte();
        const int low = in.byte();
        const int mode = (high << 4 | low) & 07777;
        const QByteArray name = path(in).toUtf8();
        struct archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.constData());
        archive_entry_set_perm(entry, static_cast<mode_t>(mode));
        QByteArray content;
        switch (kind) {
        case 0:
            archive_entry_set_filetype(entry, AE_IFREG);
            content = QByteArray(in.byte() % 8, 'x');
            archive_entry_set_size(entry, content.size());
            break;
        case 1:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case 2:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, path(in).toUtf8().constData());
            break;
        case 3:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, path(in).toUtf8().constData());
            break;
        default:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        if (archive_write_header(writer, entry) == ARCHIVE_OK && !content.isEmpty())
            archive_write_data(writer, content.constData(), static_cast<size_t>(content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    buffer.resize(static_cast<qsizetype>(used));
    return buffer;
}

// The scratch folders: `beside` holds `unpack` and a file that must stay as it is.
struct Scratch {
    QString beside;
    QString unpack;
    Scratch()
    {
        // In memory where the system has a tmpfs there: every run writes a tree.
        char shm[] = "/dev/shm/fuzz-update-unpack-XXXXXX";
        char tmp[] = "/tmp/fuzz-update-unpack-XXXXXX";
        char *name = ::mkdtemp(shm);
        if (!name)
            name = ::mkdtemp(tmp);
        if (!name)
            std::abort();
        beside = QString::fromLocal8Bit(name);
        unpack = beside + QStringLiteral("/unpack");
        QFile sentinel(beside + QStringLiteral("/sentinel"));
        if (!sentinel.open(QIODevice::WriteOnly) || sentinel.write("outside") != 7)
            std::abort();
    }
};

Scratch &scratch()
{
    static Scratch *s = [] {
        auto *made = new Scratch;
        // Gone when the run ends.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(QFile::encodeName(scratch().beside).toStdString(), ignored);
        });
        return made;
    }();
    return *s;
}

int openBeneath(int root, const QByteArray &path)
{
    struct open_how how {};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    return static_cast<int>(::syscall(SYS_openat2, root, path.constData(), &how, sizeof how));
}

void checkTree(const QString &unpack)
{
    const QStringList top = QDir(unpack).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The bundle is the one top folder when there is one, else the unpack folder.
    QString bundle = unpack;
    if (top.size() == 1) {
        struct stat info {};
        const QString only = unpack + QLatin1Char('/') + top.first();
        if (::lstat(QFile::encodeName(only).constData(), &info) == 0 && S_ISDIR(info.st_mode))
            bundle = only;
    }
    const int root = ::open(QFile::encodeName(bundle).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(root >= 0);
    QDirIterator it(unpack, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        struct stat info {};
        FUZZ_CHECK(::lstat(QFile::encodeName(file).constData(), &info) == 0);
        if (S_ISLNK(info.st_mode)) {
            FUZZ_CHECK(file.startsWith(bundle + QLatin1Char('/')));
            const QByteArray inside = QFile::encodeName(file.mid(bundle.size() + 1));
            const int fd = openBeneath(root, inside);
            if (fd < 0 && errno == ENOSYS)
                continue; // a kernel without openat2
            // Inside the bundle, and there: no escape (EXDEV), no dangling or looping link.
            FUZZ_CHECK(fd >= 0);
            ::close(fd);
        } else {
            FUZZ_CHECK((info.st_mode & (S_ISUID | S_ISGID | S_IWOTH)) == 0);
            FUZZ_CHECK(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
        }
    }
    ::close(root);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::setUp();
    if (size == 0)
        return 0;
    Reader in{data + 1, size - 1};
    const QByteArray archive = (data[0] & 1) ? written(in) : Fuzz::bytes(data + 1, size - 1);

    const Scratch &s = scratch();
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(s.unpack).toStdString(), ignored);
    FUZZ_CHECK(QDir().mkdir(s.unpack));
    try {
        UpdateArchive::unpack(archive, s.unpack);
    } catch (const Error &) {
        // A refusal leaves nothing behind.
        FUZZ_CHECK(QDir(s.unpack).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    }
    checkTree(s.unpack);

    // Nothing beside the unpack folder changed.
    const QStringList beside = QDir(s.beside).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    FUZZ_CHECK(beside == QStringList({QStringLiteral("sentinel"), QStringLiteral("unpack")}));
    QFile sentinel(s.beside + QStringLiteral("/sentinel"));
    FUZZ_CHECK(sentinel.open(QIODevice::ReadOnly) && sentinel.readAll() == "outside");
    return 0;
}
