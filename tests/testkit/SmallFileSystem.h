#pragma once

#include <QString>

#include <optional>

// A small file system of the test's own, to see what the app does when the
// disk is full. The test program runs the test again in a private mount
// namespace in which a tmpfs of the given size is mounted on a temporary
// folder; the mount goes away with the namespace, whatever becomes of the run.
// Inside, TMPDIR points at it, so the test's temporary folders are on it (the
// test program's own folders, its log among them, stay off it).
namespace QuorvantaTest::SmallFileSystem {

// The folder of the small file system when this process runs inside one.
std::optional<QString> folder();

// Runs the current test again inside a small file system of `bytes` and
// takes its outcome as this test's: a failure shows the inner run's output.
// Skips the test where no private mount namespace can be made.
void runCurrentTestInside(qint64 bytes);

// Fills the file system holding `folder` with one file until not a byte is
// left; the file's path (remove it to free the space again).
QString fill(const QString &folder);

} // namespace QuorvantaTest::SmallFileSystem

// At the top of a test body: the rest of the body runs inside a small file system.
#define QV_ON_SMALL_FILE_SYSTEM(bytes)                                                                                 \
    if (!QuorvantaTest::SmallFileSystem::folder()) {                                                                   \
        QuorvantaTest::SmallFileSystem::runCurrentTestInside(bytes);                                                   \
        return;                                                                                                        \
    }
