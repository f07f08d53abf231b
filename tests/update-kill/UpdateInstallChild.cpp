// The install of an update as a process of its own, for the test that kills
// it at every step: reads the archive in pieces (the download), checks it
// against the signed feed item, stages the new bundle beside the installed
// one and swaps them, keeping the old one. With a step number it ends itself
// with SIGKILL when that step is reached; it prints how many steps it passed.
//
//   update_install_child <archive> <feed file> <public key file> <bundle> <kill at step, 0 = never>
//
// With --unpack it only unpacks an archive as an update's is unpacked (the
// package checks try the real bundle archive with it):
//
//   update_install_child --unpack <archive> <empty folder>
#include "Distribution/UpdateArchive.h"
#include "Distribution/UpdateEngine.h"
#include "Distribution/UpdateFeed.h"
#include "Distribution/UpdateInstaller.h"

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
    if (argc == 4 && QByteArray(argv[1]) == "--unpack") {
        try {
            UpdateArchive::unpackFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        } catch (const std::exception &error) {
            std::fprintf(stderr, "unpack refused: %s\n", error.what());
            return 1;
        }
        return 0;
    }
    if (argc != 6)
        return 2;
    killAt = std::strtol(argv[5], nullptr, 10);
    try {
        const UpdateFeed feed = UpdateFeed::parse(readAll(argv[2]), true);
        if (feed.items.empty())
            return 2;
        const QString archive = QString::fromLocal8Bit(argv[1]);
        UpdateEngine::verifyFile(archive, feed.items.front(), readAll(argv[3]), &step);
        step();
        const UpdateInstaller installer(QString::fromLocal8Bit(argv[4]), [](const char *) { step(); });
        installer.stage(archive);
        installer.swap();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "install failed: %s\n", error.what());
        return 1;
    }
    std::printf("%ld\n", steps);
    return 0;
}
