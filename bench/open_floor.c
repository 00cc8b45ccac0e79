// SPDX-License-Identifier: MIT
/* The floor for the tool's whole-process cost: a C program that does the
 * least the tool must do, open every path read-write, and exits. */
#include <fcntl.h>

int main(int argc, char **argv) {
  for (int i = 1; i < argc; ++i)
    if (open(argv[i], O_RDWR) < 0) return 255;
  return 0;
}
