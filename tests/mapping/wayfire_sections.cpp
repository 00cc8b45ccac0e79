// SPDX-License-Identifier: MIT
// Reads a wayfire.ini with Wayfire's own config library, as Wayfire does,
// and prints each input device's section: its name after
// "input-device:", a tab, and its output option (empty when it has none),
// one line each. For the mapping tests: what Wayfire would make of the
// file we wrote.
//   wayfire_sections FILE
#include <wayfire/config/config-manager.hpp>
#include <wayfire/config/file.hpp>

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wayfire_sections FILE\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "wayfire_sections: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::stringstream text;
  text << file.rdbuf();
  wf::config::config_manager_t config;
  wf::config::load_configuration_options_from_string(config, text.str(), argv[1]);
  constexpr std::string_view prefix = "input-device:";
  for (const auto& section : config.get_all_sections()) {
    const std::string name = section->get_name();
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    const auto output = section->get_option_or("output");
    std::cout << name.substr(prefix.size()) << '\t' << (output ? output->get_value_str() : "") << '\n';
  }
  return 0;
}
