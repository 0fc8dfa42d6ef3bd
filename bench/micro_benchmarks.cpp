// Micro-benchmarks of the hot paths: assembling typical lines, defining
// labels, and looking labels up.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/state.h"
#include "driver/driver.h"
#include "labels/labels.h"
#include "parse/parser.h"

namespace {

void time_line_repeatedly(benchmark::State& state, std::string_view line)
{
    reset_assembler();
    assemble_line("target: noop\n");
    for (auto _ : state) {
        if (location_counter > memory_words - 8)
            location_counter = 1;
        assemble_line(line);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_AssembleLine(benchmark::State& state, const char* line) { time_line_repeatedly(state, line); }

BENCHMARK_CAPTURE(BM_AssembleLine, comment, "; a comment line of some ordinary length, as sources have\n");
BENCHMARK_CAPTURE(BM_AssembleLine, add, "        add  $t0, $t1, $t2\n");
BENCHMARK_CAPTURE(BM_AssembleLine, lw, "        lw   $v0, 4($sp)        ; load\n");
BENCHMARK_CAPTURE(BM_AssembleLine, addi_negative, "        addi $a0, $a0, -1\n");
BENCHMARK_CAPTURE(BM_AssembleLine, addi_label, "        addi $a0, $a0, target\n");
BENCHMARK_CAPTURE(BM_AssembleLine, dw, "        .dw 1000\n");
BENCHMARK_CAPTURE(BM_AssembleLine, labelled_halt, "target: halt\n");

/// Defines state.range(0) distinct labels, each alone on its line.
void BM_DefineLabels(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back("L" + std::to_string(i) + ":\n");
    for (auto _ : state) {
        reset_assembler();
        for (const std::string& line : lines)
            assemble_line(line);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_DefineLabels)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

/// Looks up labels among state.range(0) defined ones (backward branches).
void BM_LookUpLabels(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    reset_assembler();
    for (std::size_t i = 0; i < count; ++i)
        define_label("L" + std::to_string(i));
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 4096; ++i)
        names.push_back("L" + std::to_string((i * 7919) % count));
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reference_label(names[next], {reference_kind::plain, 0, 0x4000, 0}));
        next = (next + 1) % names.size();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookUpLabels)->Arg(1000)->Arg(1000000);

} // namespace
