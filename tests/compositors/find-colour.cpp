// SPDX-License-Identifier: MIT
// Finds a widget in a screenshot by its colour, as a person finds a blue
// button: reads a binary PPM (grim -t ppm) on standard input and prints
// the box around every pixel within TOLERANCE (default 4) of R G B on
// each channel, as "X Y WIDTH HEIGHT"; fails, printing nothing, where no
// pixel is.
//   find-colour R G B [TOLERANCE] <SCREENSHOT.ppm
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The next number of the PPM header, past blanks and comments.
bool header_number(std::FILE* in, long& value) {
  int c = std::fgetc(in);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '#') {
    if (c == '#')
      while (c != '\n' && c != EOF) c = std::fgetc(in);
    c = std::fgetc(in);
  }
  if (c < '0' || c > '9') return false;
  value = 0;
  while (c >= '0' && c <= '9') {
    value = value * 10 + (c - '0');
    c = std::fgetc(in);
  }
  // One blank ends the header's last number; the pixels follow it.
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: find-colour R G B [TOLERANCE] <SCREENSHOT.ppm\n");
    return 2;
  }
  const long want[3] = {std::atol(argv[1]), std::atol(argv[2]), std::atol(argv[3])};
  const long tolerance = argc > 4 ? std::atol(argv[4]) : 4;
  long width = 0, height = 0, top = 0;
  if (std::fgetc(stdin) != 'P' || std::fgetc(stdin) != '6' || !header_number(stdin, width) ||
      !header_number(stdin, height) || !header_number(stdin, top) || top != 255 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "find-colour: not a binary PPM of 8-bit channels\n");
    return 2;
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  long left = width, right = -1, first = height, last = -1;
  for (long y = 0; y < height; ++y) {
    if (std::fread(row.data(), 1, row.size(), stdin) != row.size()) {
      std::fprintf(stderr, "find-colour: the screenshot ends at row %ld of %ld\n", y, height);
      return 2;
    }
    for (long x = 0; x < width; ++x) {
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::labs(row[static_cast<std::size_t>(x * 3 + c)] - want[c]) <= tolerance;
      if (!near) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < first) first = y;
      last = y;
    }
  }
  if (right < 0) return 1;
  std::printf("%ld %ld %ld %ld\n", left, first, right - left + 1, last - first + 1);
  return 0;
}
