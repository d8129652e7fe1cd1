// The main of every Google Benchmark program of bench/: as the library's own, but the exit
// status tells whether the run measured what it was asked to. A benchmark that reported an
// error (its input missing, its own check failed) or a run in which no benchmark ran at all
// exits 1, so that scripts and tests running a bench see the failure.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// Hands every report to the reporter the flags chose, counting the runs that failed.
class CheckingReporter : public benchmark::BenchmarkReporter {
public:
    explicit CheckingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}

    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (run.error_occurred) ++failed;
        shown_->ReportRuns(reports);
    }
    void Finalize() override { shown_->Finalize(); }

    int failed = 0;

private:
    benchmark::BenchmarkReporter* shown_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    CheckingReporter reporter(benchmark::CreateDefaultDisplayReporter());
    const size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fprintf(stderr, "%s: no benchmark ran\n", argv[0]);
        return 1;
    }
    if (reporter.failed > 0) {
        std::fprintf(stderr, "%s: %d of the runs failed (ERROR OCCURRED above)\n", argv[0], reporter.failed);
        return 1;
    }
    return 0;
}
