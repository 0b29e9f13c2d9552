// tessello-cli as a whole process, started and waited for: --help, composing
// the default piece and composing bench/huge.cmp. Wall time is the
// benchmark's; counter "cpu_ms" is the child's own user + system time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void RunCli(benchmark::State& state, std::vector<std::string> arguments) {
  // The executable's path becomes argv[0], which posix_spawn also uses as the file to run, with no
  // PATH search.
  arguments.insert(arguments.begin(), TESSELLO_CLI_PATH);
  std::vector<char*> argv;
  // argv points into the strings of `arguments`, so those strings must not change while argv is in
  // use.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output and error both go to /dev/null, keeping its printing out of the
  // benchmark's report.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  double cpu = 0.0;
  for (auto _ : state) {
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("cannot start tessello-cli");
      break;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the status and resource usage of this child alone.
    wait4(child, &status, 0, &usage);
    // Exiting on a signal or with a nonzero code marks the benchmark failed, but timing goes on.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("tessello-cli failed");
    // Seconds are scaled by 1e3 and microseconds by 1e-3, so 0 s plus 250000 µs user time and
    // 50000 µs system time gives 300 ms.
    cpu += double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
  }
  posix_spawn_file_actions_destroy(&actions);
  // kAvgIterations divides the summed CPU time by the iteration count, giving milliseconds per
  // run.
  state.counters["cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// Both compose benchmarks overwrite this one file.
std::string Output() { return (fs::temp_directory_path() / "tessello_cli_bench.mid").string(); }

void BM_CliHelp(benchmark::State& state) { RunCli(state, {"--help"}); }
BENCHMARK(BM_CliHelp)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CliComposeDefault(benchmark::State& state) { RunCli(state, {"compose", "-q", "-o", Output()}); }
BENCHMARK(BM_CliComposeDefault)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_CliComposeHuge(benchmark::State& state) {
  RunCli(state, {"compose", "-q", std::string(TESSELLO_SOURCE_DIR) + "/bench/huge.cmp", "-o", Output()});
}
BENCHMARK(BM_CliComposeHuge)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
