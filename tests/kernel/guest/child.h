// SPDX-License-Identifier: MIT
// A program run as a child of the guest: the probe under test, a recipe
// under busybox's sh, or a system command. Its output, exit status, and
// what /proc says of it while it runs (state, descriptors, CPU time).
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace guest {

using namespace std::chrono_literals;

constexpr uid_t ordinary_user = 65534;

inline void pause_for(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

struct Outcome {
  bool exited = false;
  int status = -1;
  std::string out, err;
};

// A small file's text (its first 4 KiB); "" if unreadable.
std::string read_text(const std::string& path);

// The /proc/PID/stat line of a process, or "" once it is gone.
std::string proc_stat(pid_t pid);

class Probe {
 public:
  Probe(const std::string& binary, const std::vector<std::string>& args, bool as_ordinary_user = false) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return;
    std::vector<std::string> owned{binary};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : owned) argv.push_back(arg.data());
    argv.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
      const int null_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      dup2(null_in, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      if (as_ordinary_user &&
          (setgroups(0, nullptr) != 0 || setgid(ordinary_user) != 0 || setuid(ordinary_user) != 0))
        _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Probe() {
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  pid_t pid() const { return pid_; }

  // True once the probe has opened `devices` descriptors and sleeps.
  bool opened(std::size_t devices) {
    for (int i = 0; i < 500; ++i) {
      if (!running()) return false;
      if (open_descriptors() == 3 + devices && state() == 'S') return true;
      pause_for(10ms);
    }
    return false;
  }
  bool still_waiting_after(std::chrono::milliseconds time) {
    pause_for(time);
    return running();
  }
  Outcome finish(std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < deadline) pause_for(5ms);
    Outcome outcome;
    if (!reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      reaped_ = true;
    } else {
      outcome.exited = WIFEXITED(status_);
      outcome.status = WEXITSTATUS(status_);
    }
    outcome.out = drain(out_);
    outcome.err = drain(err_);
    return outcome;
  }
  // Blocks until the probe exits.
  void wait_exit() {
    if (!reaped_ && pid_ > 0 && waitpid(pid_, &status_, 0) == pid_) reaped_ = true;
  }
  char state() const {
    const std::string stat = proc_stat(pid_);
    const auto close_paren = stat.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= stat.size() ? '?' : stat[close_paren + 2];
  }
  // User and system time so far, in clock ticks.
  long cpu_ticks() const {
    const std::string stat = proc_stat(pid_);
    const auto close_paren = stat.rfind(')');
    if (close_paren == std::string::npos) return -1;
    // Fields after the command name start at field 3; utime and stime are 14 and 15.
    long utime = 0, stime = 0;
    std::sscanf(stat.c_str() + close_paren + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime,
                &stime);
    return utime + stime;
  }

 private:
  bool running() {
    if (pid_ <= 0 || reaped_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
  }
  std::size_t open_descriptors() const {
    std::size_t count = 0;
    const std::string dir = "/proc/" + std::to_string(pid_) + "/fd";
    if (DIR* d = opendir(dir.c_str())) {
      while (const dirent* entry = readdir(d))
        if (entry->d_name[0] != '.') ++count;
      closedir(d);
    }
    return count;
  }
  static std::string drain(int fd) {
    std::string text;
    char buffer[256];
    fcntl(fd, F_SETFL, O_NONBLOCK);
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// Runs a command to its end (at most 30 s).
Outcome run_command(const std::string& binary, const std::vector<std::string>& args);

// Waits for a touch_release_probe process other than `previous` to sleep
// in its wait, and returns its pid.
pid_t waiting_tool(pid_t previous);

}  // namespace guest
