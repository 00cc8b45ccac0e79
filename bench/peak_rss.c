// SPDX-License-Identifier: MIT
/* Runs a program and prints its peak resident memory in KiB.
 * A program started straight from a large process is charged with that
 * process's pages until it execs, so this one, built static and small,
 * stands between: its child starts from its own few pages. */
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  pid_t child = fork();
  if (child == 0) {
    int null_out = open("/dev/null", O_WRONLY);
    dup2(null_out, 1);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return 1;
  printf("%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
