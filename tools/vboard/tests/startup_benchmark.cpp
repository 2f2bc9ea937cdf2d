// How long vboard takes to start and run a tiny image, side by side with
// `true` (a process that does nothing) and `zorvbasic --version`: whole
// processes, interleaved round by round, medians. Prints figures and ratios;
// asserts nothing. Usage: vboard_startup_benchmark [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; run_once passes it on so that each child gets the
// benchmark's own environment.
extern char** environ;

namespace {

struct Command {
  std::string label;
  std::vector<std::string> argv;
  std::vector<double> milliseconds;
};

// Runs the command with its output thrown away; the time from spawn to its end.
double run_once(const std::vector<std::string>& argv) {
  // The pointers borrow the strings in argv, which outlive the call; posix_spawn wants them
  // non-const and ended by a null pointer.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Standard error is left alone, so a failing command can still say why.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  int status = 0;
  // posix_spawn doesn't search PATH, so argv[0] must be a path; it returns an error number, zero
  // on success.
  const bool started = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0;
  if (started) waitpid(pid, &status, 0);
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  // A failed start, a death by signal or a nonzero status ends the benchmark, so no failed run
  // enters the medians.
  if (!started || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// Sorts its own copy and takes the upper middle value of an even count: of 300 samples, index 150,
// the 151st smallest. An empty vector isn't allowed; main runs at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // atoi gives 0 for text that isn't a number, which becomes one round, as does a negative count.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vboard-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string source = (folder / "tiny.bas").string();
  // The temporary stream closes at the end of this statement, so the source is complete before the
  // compiler reads it.
  std::ofstream(source) << "OPTION target = \"zorvandel\"\nPRINT 1\n";
  // The shell takes the compiler as $0 and the source as $1; this run's time is discarded.
  run_once({"/bin/sh", "-c", "\"$0\" -b za -c \"$1\" >/dev/null", ZORVBASIC_PATH, source});
  const std::string image = (folder / "tiny.bai").string();

  // The ratios at the end pick these entries by position, so keep their order.
  std::vector<Command> commands = {
      {"true", {"/bin/true"}, {}},
      {"zorvbasic --version", {ZORVBASIC_PATH, "--version"}, {}},
      {"vboard --run tiny.bai", {VBOARD_PATH, "--run", image}, {}},
  };
  // Taking turns spreads a drift in the machine's load over all three commands.
  for (int round = 0; round < rounds; round++)
    for (Command& command : commands) command.milliseconds.push_back(run_once(command.argv));
  std::filesystem::remove_all(folder);

  std::printf("%d rounds, median of each:\n", rounds);
  for (const Command& command : commands)
    std::printf("  %-24s %7.3f ms\n", command.label.c_str(), median(command.milliseconds));
  const double vboard = median(commands[2].milliseconds);
  std::printf("vboard --run against true:                %.2f\n", vboard / median(commands[0].milliseconds));
  std::printf("vboard --run against zorvbasic --version: %.2f\n", vboard / median(commands[1].milliseconds));
  return 0;
}
