#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// The main of a benchmark that draws widgets: offscreen unless a platform is
// chosen, with one application object for every benchmark of the program.
inline int runWidgetBenchmarks(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
