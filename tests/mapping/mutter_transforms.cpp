// SPDX-License-Identifier: MIT
// mutter's own sum of an output's transform and a turn, from the libmutter
// given: "TRANSFORM TURN SUM" for each transform (0 to 7) and turn (0 to
// 3), by its meta_monitor_transform_transform (mtk_monitor_transform_transform
// in libmutter-mtk, from mutter 45 on).
//   mutter_transforms LIBRARY
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mutter_transforms LIBRARY\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "mutter_transforms: %s\n", dlerror());
    return 1;
  }
  // An enum of mutter's, passed and returned as an int.
  using Sum = int (*)(int, int);
  void* found = dlsym(library, "meta_monitor_transform_transform");
  if (found == nullptr) found = dlsym(library, "mtk_monitor_transform_transform");
  if (found == nullptr) {
    std::fprintf(stderr, "mutter_transforms: %s has no transform_transform\n", argv[1]);
    return 1;
  }
  const auto sum = reinterpret_cast<Sum>(found);
  for (int transform = 0; transform < 8; ++transform)
    for (int turn = 0; turn < 4; ++turn) std::printf("%d %d %d\n", transform, turn, sum(transform, turn));
  return 0;
}
