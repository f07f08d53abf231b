#pragma once

// Runs this test program again as a child that installs the crash reporter
// in a given folder and then ends the way it is told (see CrashChild.cpp).

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace QuorvantaTest {

struct ChildOutcome {
    bool exited = false; // ended by exit(), with status
    int status = -1;
    bool signalled = false; // ended by a signal
    int signal = 0;
    bool timedOut = false;
};

// mode: segv, abort, exception, logthread, term. With an endpoint the child's error reporting runs.
ChildOutcome runCrashChild(const QString &mode, const QString &directory, const std::optional<QString> &endpoint = std::nullopt);
// A "term" child ended by these signals, sent one after another at once; with
// duringFirst the later ones are sent once the child is handling the first
// (its end announced, the listener still busy).
ChildOutcome runTerminatedChild(const QString &directory, const std::vector<int> &sent, bool duringFirst = false);

} // namespace QuorvantaTest
