// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace
{
// Every row is reported against this one, measured in the same run, so figures from
// different machines and builds can be compared.
const std::string referenceRow = "Reference/OnePole";

// The console table, plus a closing table of ns per item and the ratio to the reference.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end() || rate->second.value <= 0.0)
                continue;
            const std::string name = run.benchmark_name();
            nanosecondsPerItem[name] = 1.0e9 / rate->second.value;
            order.push_back(name);
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto reference = nanosecondsPerItem.find(referenceRow);
        std::printf("\n%-48s %12s %10s\n", "row", "ns/item", ("x " + referenceRow).c_str());
        for (const auto& name : order)
        {
            const double ns = nanosecondsPerItem[name];
            if (reference != nanosecondsPerItem.end())
                std::printf("%-48s %12.3f %10.2f\n", name.c_str(), ns, ns / reference->second);
            else
                std::printf("%-48s %12.3f %10s\n", name.c_str(), ns, "-");
        }
    }

private:
    std::map<std::string, double> nanosecondsPerItem;
    std::vector<std::string> order;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
