// SPDX-License-Identifier: MIT
// touchscreen-alias's command line: the device, the alias's name, and what
// else the alias carries (a product id of its own, the port it stands for).
// Every argument is checked here, before anything is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace alias {

struct Options {
  std::string device;
  std::string name;
  std::optional<std::uint16_t> product;
  std::string port;  // the physical panel's port (ID_PATH); may be empty
};

// What is wrong with NAME as an input device's name, or "" when nothing is:
// the kernel keeps at most 79 bytes, and desktops show it, so it may not be
// empty or hold control characters.
std::string name_problem(std::string_view name);

// Parses "--product HEX --port PORT DEVICE NAME"; on error, sets PROBLEM
// to one line that says what is wrong.
std::optional<Options> parse_options(int argc, const char* const* argv, std::string& problem);

}  // namespace alias
