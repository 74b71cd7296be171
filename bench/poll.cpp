// A poll for a key on the terminal host, made once per sector as a scan
// makes it, beside a reference that only reads the sectors, in the same
// run; and the poll of a timed wait, which is meant to pause.
//
// It runs as the program of the terminal host, on a terminal (the terminal
// bench starts it on a pseudo-terminal): its parameter names the file to
// scan, and BEXLOR_POLL_RESULTS the file the results are written to, as
// the screen belongs to the host while it runs (and the host's command
// line takes one name).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/platform.h"

namespace {

DosFile source;
std::array<uint8_t, sectorSize> sector{};

// The next sector, back to the first after the last.
void readNextSector()
{
    uint32_t got = 0;
    if (dosRead(source, sector.data(), sectorSize, got) != ioOk || got != sectorSize) {
        (void)dosSeek(source, 0);
        (void)dosRead(source, sector.data(), sectorSize, got);
    }
    benchmark::DoNotOptimize(sector);
}

void readOnly(benchmark::State& state)
{
    for (auto _ : state) readNextSector();
}

void readAndPoll(benchmark::State& state)
{
    for (auto _ : state) {
        readNextSector();
        benchmark::DoNotOptimize(biosKeyWaiting());
    }
}

// A scan that shows its time as it goes must not pay for a timed wait.
void readClockAndPoll(benchmark::State& state)
{
    for (auto _ : state) {
        readNextSector();
        benchmark::DoNotOptimize(dosGetTime());
        benchmark::DoNotOptimize(biosKeyWaiting());
    }
}

// A timed wait: between its polls it says it is idle and pauses, so the
// wait leaves the processor.
void timedWaitPoll(benchmark::State& state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(dosGetTime());
        benchmark::DoNotOptimize(biosKeyWaiting());
        releaseTimeSlice();
    }
}

BENCHMARK(readOnly);
BENCHMARK(readAndPoll);
BENCHMARK(readClockAndPoll);
BENCHMARK(timedWaitPoll);

void writeResults(const std::string& path, const std::string& text)
{
    DosFile results;
    if (dosCreate(path, results) != ioOk) return;
    (void)dosWrite(results, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    dosClose(results);
}

}  // namespace

void programMain()
{
    biosSetVideoMode(3);
    const char* resultsPath = std::getenv("BEXLOR_POLL_RESULTS");
    if (resultsPath == nullptr || dosOpen(commandLineParameter(1), OpenMode::readOnly, source) != ioOk) {
        endProgram(1);
    }
    std::ostringstream results;
    benchmark::ConsoleReporter reporter(benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&results);
    reporter.SetErrorStream(&results);
    char name[] = "bexlor_poll_bench";
    char* arguments[] = {name, nullptr};
    int count = 1;
    benchmark::Initialize(&count, arguments);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    dosClose(source);
    writeResults(resultsPath, results.str());
    endProgram(0);
}
