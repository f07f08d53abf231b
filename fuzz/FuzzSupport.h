#pragma once

// Shared by every fuzz target: a Qt application object (some types need
// one), the test-run mark (the log writes into the per-user test folder) and
// a property check that stops the run where it fails.

#include "Support/Log.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

inline void setUp()
{
    static const bool ready = [] {
        static int argc = 1;
        static char name[] = "fuzz";
        static char *argv[] = {name, nullptr};
        Log::markTestProgram();
        new QCoreApplication(argc, argv);
        return true;
    }();
    (void)ready;
}

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void failed(const char *what, const char *file, int line)
{
    std::fprintf(stderr, "property failed: %s (%s:%d)\n", what, file, line);
    std::abort();
}

} // namespace Fuzz

#define FUZZ_CHECK(condition) ((condition) ? (void)0 : Fuzz::failed(#condition, __FILE__, __LINE__))
