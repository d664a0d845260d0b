#pragma once

// main() of a benchmark that paints: fonts need a QGuiApplication, which runs
// offscreen unless a platform is asked for.

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#define PERECHEN_GUI_BENCHMARK_MAIN()                                                                        \
    int main(int argc, char **argv)                                                                          \
    {                                                                                                        \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                                  \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                                         \
        QGuiApplication app(argc, argv);                                                                     \
        benchmark::Initialize(&argc, argv);                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                 \
        benchmark::Shutdown();                                                                               \
        return 0;                                                                                            \
    }
