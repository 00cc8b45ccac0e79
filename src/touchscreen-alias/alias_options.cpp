// SPDX-License-Identifier: MIT
#include "alias_options.h"

#include <linux/uinput.h>

#include <charconv>

namespace alias {

// Turns the command line into a checked Options, or into one line that says what is wrong.
// parse_options takes the options first, then exactly two operands, and passes the name through
// name_problem and the product id through parse_product. The first error ends the parse, so no
// half-filled Options gets out.
std::string name_problem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name.size() >= UINPUT_MAX_NAME_SIZE)
    return "the name is " + std::to_string(name.size()) + " bytes long; the kernel keeps at most " +
           std::to_string(UINPUT_MAX_NAME_SIZE - 1);
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f) return "the name holds a control character";
  return {};
}

namespace {

// Four hex digits at most keep the value within 16 bits, so the cast loses nothing. The end check
// refuses trailing text: "0x1f" stops at the x and fails, while "1f" gives 31.
std::optional<std::uint16_t> parse_product(std::string_view text) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<Options> parse_options(int argc, const char* const* argv, std::string& problem) {
  Options options;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--product" || arg == "--port") {
      if (i + 1 >= argc) {
        problem.assign(arg).append(" needs a value");
        return std::nullopt;
      }
      // The value is taken as it stands, even if it starts with a dash. A repeated option
      // overwrites the earlier one.
      const std::string_view value = argv[++i];
      if (arg == "--port") {
        options.port = value;
      } else if (!(options.product = parse_product(value))) {
        problem = "the product id is 1 to 4 hex digits, not ";
        problem += value;
        return std::nullopt;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      problem.assign("unknown option ").append(arg);
      return std::nullopt;
    } else {
      break;
    }
  }
  // The first operand ended the loop, so an option placed after DEVICE is counted as an operand
  // and lands here.
  if (argc - i != 2) {
    problem = "usage: touchscreen-alias [--product HEX] [--port PORT] DEVICE NAME";
    return std::nullopt;
  }
  options.device = argv[i];
  options.name = argv[i + 1];
  if (std::string why = name_problem(options.name); !why.empty()) {
    problem = why;
    return std::nullopt;
  }
  for (unsigned char c : options.port)
    if (c <= 0x20 || c == 0x7f) {
      problem = "the port holds a blank or a control character";
      return std::nullopt;
    }
  return options;
}

}  // namespace alias
