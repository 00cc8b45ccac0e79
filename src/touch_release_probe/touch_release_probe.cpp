// SPDX-License-Identifier: MIT
// touch_release_probe: prints the path of the first of the given input
// event devices on which a touch contact ends. Nothing else is ever
// printed; failure shows in the exit status alone (255).

#include "device_watch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2)
    return -1;
  // With standard output closed, the first device would be opened as
  // descriptor 1 and the path written into it.
  if (fcntl(STDOUT_FILENO, F_GETFD) < 0)
    return -1;

  const auto count = static_cast<std::size_t>(argc - 1);
  auto* const watch = static_cast<pollfd*>(std::malloc(count * sizeof(pollfd)));
  if (watch == nullptr)
    return -1;
  for (std::size_t i = 0; i < count; ++i) {
    // Read-write and blocking, without grabbing the device: other readers
    // go on seeing its events.
    watch[i].fd = open(argv[i + 1], O_RDWR);
    if (watch[i].fd < 0)
      return -1;
  }

  const int found = wait_for_touch_release({watch, count});
  if (found < 0)
    return -1;
  // The path is the tool's only product: failing to deliver it is failure.
  if (std::puts(argv[found + 1]) == EOF || std::fflush(stdout) == EOF)
    return -1;
  return 0;
}
