// SPDX-License-Identifier: MIT
// Whole-process cost of the tool against a floor program: for each N, N
// FIFOs stand in for devices, a finished touch is queued on the last one,
// and both programs are run many times on the same N paths, alternately.
// Prints the median wall time and CPU time of each (peak memory is
// peak_rss.c's business).
//
//   process_cost TOOL FLOOR N[:RUNS]...

#include <linux/input.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

// Compares two programs by spawning each one afresh many times and timing it from outside. For
// each N, main makes its own set of FIFOs, then in every round queues one finished touch, runs the
// tool, which consumes it, and then the floor, which only opens the paths. run_once supplies a
// wall and CPU sample per run, and median reduces each of the four series to one printed figure.
extern char** environ;

namespace {

struct Sample {
  double wall_us, cpu_us;
};

double micros(const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); }
double micros(const timespec& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3; }

// The argv entries point into program and paths, so both must outlive the spawn. The clock covers
// spawn, exec, run and reaping.
Sample run_once(const std::string& program, const std::vector<std::string>& paths) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& path : paths) argv.push_back(const_cast<char*>(path.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only the child's output goes to /dev/null; the result table still reaches this program's own.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);

  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up all the earlier
  // runs.
  wait4(pid, &status, 0, &usage);
  clock_gettime(CLOCK_MONOTONIC, &end);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", program.c_str());
    std::exit(1);
  }
  return {micros(end) - micros(start), micros(usage.ru_utime) + micros(usage.ru_stime)};
}

// Takes a copy, so sorting leaves the caller's run order alone. Needs at least one value; an even
// count gives the upper middle, so 200 values give index 100.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: process_cost TOOL FLOOR N[:RUNS]...\n");
    return 2;
  }
  // This process holds N descriptors, and each child, which inherits the limit, opens N more.
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);

  const std::string tool = argv[1], floor = argv[2];
  char dir_template[] = "/tmp/process-cost-XXXXXX";
  const std::filesystem::path dir = mkdtemp(dir_template);

  input_event lift[2]{};
  lift[0].type = EV_KEY;
  lift[0].code = BTN_TOUCH;
  lift[0].value = 0;
  lift[1].type = EV_SYN;

  std::printf("%6s %6s | %10s %10s %6s | %9s %9s\n", "N", "runs", "tool us", "floor us", "ratio", "tool cpu",
              "floor cpu");
  for (int a = 3; a < argc; ++a) {
    // atoi stops at the colon: "50:20" gives n = 50 and runs = 20, while "50" alone gets 200 runs.
    const int n = std::atoi(argv[a]);
    const char* colon = std::strchr(argv[a], ':');
    const int runs = colon ? std::atoi(colon + 1) : 200;
    std::vector<std::string> paths;
    std::vector<int> held;
    for (int i = 0; i < n; ++i) {
      paths.push_back((dir / ("event" + std::to_string(i))).string());
      mkfifo(paths.back().c_str(), 0600);
      // Holding each FIFO open keeps the queued bytes alive until the tool opens it; O_CLOEXEC
      // keeps these descriptors out of the children.
      held.push_back(open(paths.back().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    }
    std::vector<double> tool_wall, floor_wall, tool_cpu, floor_cpu;
    for (int r = 0; r < runs; ++r) {
      // Must come before the tool runs, which would otherwise wait forever for a touch.
      if (write(held.back(), lift, sizeof lift) != static_cast<ssize_t>(sizeof lift)) return 1;
      const Sample t = run_once(tool, paths);
      const Sample f = run_once(floor, paths);
      tool_wall.push_back(t.wall_us);
      tool_cpu.push_back(t.cpu_us);
      floor_wall.push_back(f.wall_us);
      floor_cpu.push_back(f.cpu_us);
    }
    const double tw = median(tool_wall), fw = median(floor_wall);
    std::printf("%6d %6d | %10.0f %10.0f %6.2f | %9.0f %9.0f\n", n, runs, tw, fw, tw / fw, median(tool_cpu),
                median(floor_cpu));
    std::fflush(stdout);
    for (int fd : held) close(fd);
    // The next N reuses the names from event0 up, and rmdir needs an empty directory.
    for (const std::string& path : paths) unlink(path.c_str());
  }
  rmdir(dir.c_str());
  return 0;
}
