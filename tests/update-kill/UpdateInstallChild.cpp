// The install of an update as a process of its own, for the test that kills
// it at every step: reads the archive in pieces (the download), checks its
// signature, stages the new bundle beside the installed one, swaps them and
// discards the old one. With a step number it ends itself with SIGKILL when
// that step is reached; it prints how many steps it passed.
//
//   update_install_child <archive> <signature file> <public key file> <bundle> <kill at step, 0 = never>
#include "Distribution/UpdateEngine.h"
#include "Distribution/UpdateInstaller.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {
long steps = 0;
long killAt = 0;

void step()
{
    ++steps;
    if (killAt > 0 && steps == killAt)
        ::kill(::getpid(), SIGKILL);
}

QByteArray readAll(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        std::exit(2);
    return file.readAll();
}
} // namespace

int main(int argc, char **argv)
{
    if (argc != 6)
        return 2;
    killAt = std::strtol(argv[5], nullptr, 10);

    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    QByteArray archive;
    while (!file.atEnd()) {
        archive += file.read(512);
        step();
    }

    UpdateFeed::Item item;
    item.size = archive.size();
    item.signature = readAll(argv[2]);
    try {
        UpdateEngine::verify(archive, item, readAll(argv[3]));
        step();
        const UpdateInstaller installer(QString::fromLocal8Bit(argv[4]), [](const char *) { step(); });
        installer.stage(archive);
        installer.swap([](const QString &path) { QDir(path).removeRecursively(); });
    } catch (const std::exception &error) {
        std::fprintf(stderr, "install failed: %s\n", error.what());
        return 1;
    }
    std::printf("%ld\n", steps);
    return 0;
}
