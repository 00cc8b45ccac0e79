// SPDX-License-Identifier: MIT
// The VM's /init: mounts the kernel's file systems, loads evdev and uinput
// (and installs busybox's applets where there is one), runs what the kernel
// command line asks for, and powers the VM off.

#include "init.h"

#include "child.h"

#include <sys/mount.h>
#include <sys/reboot.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace guest {
namespace {

bool set_up_system() {
  mkdir("/dev", 0755);
  mkdir("/proc", 0555);
  mkdir("/sys", 0555);
  mkdir("/tmp", 01777);
  mount("devtmpfs", "/dev", "devtmpfs", 0, nullptr);
  mount("proc", "/proc", "proc", 0, nullptr);
  mount("sysfs", "/sys", "sysfs", 0, nullptr);
  if (!load_module("/evdev.ko") || !load_module("/uinput.ko")) return false;
  for (int i = 0; i < 200 && access("/dev/uinput", F_OK) != 0; ++i) pause_for(10ms);
  if (access("/bin/busybox", X_OK) == 0) {
    const pid_t child = fork();
    if (child == 0) {
      execl("/bin/busybox", "busybox", "--install", "-s", "/bin", static_cast<char*>(nullptr));
      _exit(127);
    }
    waitpid(child, nullptr, 0);
  }
  return access("/dev/uinput", F_OK) == 0;
}

}  // namespace

bool load_module(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool loaded = syscall(SYS_finit_module, fd, "", 0) == 0 || errno == EEXIST;
  close(fd);
  return loaded;
}

}  // namespace guest

using namespace guest;

int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("\n");  // the firmware leaves escape codes on the console line
  if (!set_up_system()) {
    std::printf("guest: could not load evdev and uinput: %s\n", std::strerror(errno));
  } else if (argc > 1 && std::strcmp(argv[1], "demo") == 0) {
    run_demo();
  } else if (argc > 1 && std::strcmp(argv[1], "usb") == 0) {
    run_usb_scenarios();
  } else if (argc > 1 && std::strcmp(argv[1], "bench") == 0) {
    run_benchmarks();
  } else {
    run_scenarios();
  }
  sync();
  reboot(RB_POWER_OFF);
  return 0;
}
