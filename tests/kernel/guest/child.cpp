// SPDX-License-Identifier: MIT
// Reading /proc, and the children that are found or run to their end.

#include "child.h"

#include <cstdlib>

namespace guest {

std::string read_text(const std::string& path) {
  char buffer[4096];
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0);
}

std::string proc_stat(pid_t pid) { return read_text("/proc/" + std::to_string(pid) + "/stat"); }

Outcome run_command(const std::string& binary, const std::vector<std::string>& args) {
  Probe command(binary, args);
  return command.finish(30s);
}

pid_t waiting_tool(pid_t previous) {
  for (int i = 0; i < 500; ++i) {
    if (DIR* d = opendir("/proc")) {
      pid_t found = -1;
      while (const dirent* entry = readdir(d)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0 || pid == previous) continue;
        // The kernel keeps the first 15 bytes of the command name.
        if (proc_stat(pid).find("(touch_release_p) S ") != std::string::npos) found = pid;
      }
      closedir(d);
      if (found > 0) {
        pause_for(100ms);  // past its last open, into the wait
        return found;
      }
    }
    pause_for(10ms);
  }
  return -1;
}

}  // namespace guest
