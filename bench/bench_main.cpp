// The benchmark binary's entry: runs the registered benchmarks, keeps each result's
// time, and prints the comparison rows as one table from the same run.
//
// Besides Google Benchmark's flags: --summary_out=FILE also writes the table there.
// Exits 1 when a benchmark reported an error.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

#if defined(OMBREL_HAVE_OPENCV)
#include <opencv2/core/utility.hpp>
#endif

namespace om::bench {
namespace {

struct Result {
    double seconds = 0; // per iteration, the best of the repetitions
    std::string label;
};

// The console output as usual, and every iteration run's time on the side.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred) failed.push_back(run.benchmark_name() + ": " + run.error_message);
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            // CPU time: on a shared machine it leaves out the time other processes hold the core.
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto [it, inserted] = results.try_emplace(run.benchmark_name(), Result{seconds, run.report_label});
            if (!inserted && seconds < it->second.seconds) it->second.seconds = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, Result> results;
    std::vector<std::string> failed;
};

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string ratioCell(double ours, const Result* other, double target)
{
    if (!other || other->seconds <= 0) return "n/a";
    const double ratio = ours / other->seconds;
    std::string cell = format("%.2f", ratio);
    if (target > 0)
        cell += format(ratio <= target ? " (target %.2f: met)" : " (target %.2f: MISSED)", target);
    return cell;
}

// Sizes in the order the table shows them.
std::vector<std::string> sizeLabels()
{
    std::vector<std::string> out;
    for (const PlaneSize& s : planeSizes) out.push_back(s.label);
    for (const PlaneSize& s : frameSizes) out.push_back(s.label);
    return out;
}

std::string summaryTable(const std::map<std::string, Result>& results)
{
    auto find = [&](const std::string& name, const std::string& size) -> const Result* {
        if (name.empty()) return nullptr;
        auto it = results.find(name + "/" + size);
        return it == results.end() ? nullptr : &it->second;
    };
    std::ostringstream out;
    out << "| Row | Size | Ours (us) | Ours (Msamples/s) | Peer (us) | Ours / peer | Copy (us) | Ours / copy |\n";
    out << "|---|---|---:|---:|---:|---:|---:|---:|\n";
    int lines = 0;
    for (const Comparison& row : comparisons()) {
        for (const std::string& size : sizeLabels()) {
            const Result* found = find(row.ours, size);
            if (!found) continue;
            Result perCall = *found;
            perCall.seconds /= row.oursCalls;
            const Result* ours = &perCall;
            const Result* peer = find(row.peer, size);
            const Result* copy = find(row.copy, size);
            std::int64_t samples = 0;
            for (const PlaneSize& s : planeSizes)
                if (size == s.label) samples = s.samples();
            for (const PlaneSize& s : frameSizes)
                if (size == s.label) samples = frameSamples(s);
            out << "| " << row.title << " | " << size << " | " << format("%.1f", ours->seconds * 1e6) << " | "
                << format("%.0f", static_cast<double>(samples) / ours->seconds / 1e6) << " | "
                << (peer ? format("%.1f", peer->seconds * 1e6) : std::string(row.peer.empty() ? "-" : "n/a"))
                << " | " << (row.peer.empty() ? std::string("-") : ratioCell(ours->seconds, peer, row.peerTarget))
                << " | " << (copy ? format("%.1f", copy->seconds * 1e6) : std::string("n/a")) << " | "
                << ratioCell(ours->seconds, copy, row.copyTarget) << " |\n";
            ++lines;
        }
    }
    if (lines == 0) out << "| (no compared benchmark ran) | | | | | | | |\n";
    out << "\nRatios are CPU times per iteration, ours over the other's (below 1: ours is faster), "
           "best of the repetitions, all from this run.\n";
    return out.str();
}

} // namespace
} // namespace om::bench

int main(int argc, char** argv)
{
    std::string summaryPath;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        static constexpr const char prefix[] = "--summary_out=";
        if (std::strncmp(argv[i], prefix, sizeof prefix - 1) == 0) summaryPath = argv[i] + sizeof prefix - 1;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

#if defined(OMBREL_HAVE_OPENCV)
    // Peers run on one thread, as our filters do within one frame.
    cv::setNumThreads(1);
#endif
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    om::bench::CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const std::string table = om::bench::summaryTable(reporter.results);
    std::cout << "\nSummary\n\n" << table << std::flush;
    if (!summaryPath.empty()) {
        std::ofstream file(summaryPath);
        file << table;
        if (!file) {
            std::cerr << "ombrel_bench: cannot write the summary to " << summaryPath << "\n";
            return 1;
        }
    }
    // A benchmark that could not run fails the run, so the smoke test catches it.
    if (!reporter.failed.empty()) {
        std::cerr << "ombrel_bench: " << reporter.failed.size() << " benchmark(s) failed:\n";
        for (const std::string& f : reporter.failed) std::cerr << "  " << f << "\n";
        return 1;
    }
    return 0;
}
