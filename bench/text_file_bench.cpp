// Reading one long line: the time per megabyte stays the same from 1 MB to 40 MB (linear), where
// searching the whole buffer after every chunk grew with the square of the length.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "storage/text_file.h"

using namespace vandara;

namespace {
std::string lineFile(size_t megabytes) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("vandara-line-" + std::to_string(getpid()) + "-" +
                                                    std::to_string(megabytes)))
            .string();
    std::ofstream(path, std::ios::binary) << std::string(megabytes * 1'000'000, 'x') << "\n";
    return path;
}

void BM_ReadOneLongLine(benchmark::State& state) {
    const size_t megabytes = static_cast<size_t>(state.range(0));
    const std::string path = lineFile(megabytes);
    for (auto _ : state) {
        rt::TextFile file;
        file.open(path);
        benchmark::DoNotOptimize(file.readLine());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * megabytes * 1'000'000));
}
BENCHMARK(BM_ReadOneLongLine)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
