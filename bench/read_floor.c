// SPDX-License-Identifier: MIT
/* The floor for release-to-exit time: a C program that blocks in one read
 * of a device and exits as soon as the read returns. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv) {
  char batch[1536];
  int fd = argc > 1 ? open(argv[1], O_RDONLY) : -1;
  if (fd < 0) return 255;
  return read(fd, batch, sizeof batch) > 0 ? 0 : 1;
}
