#pragma once

// The main of a benchmark that runs the application's own code against the
// test kit: it counts as a test run, so the log and every folder go to a
// temporary place, never the user's own.

#include "Support/Log.h"
#include "testkit/TestEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

inline int runIsolatedBenchmarks(int argc, char **argv)
{
    Log::markTestProgram();
    QTemporaryDir home;
    QuorvantaTest::useIsolatedFolders(home.path());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
