// SPDX-License-Identifier: MIT
#include "status_lines.h"

#include <algorithm>
#include <array>

namespace {

// Parses the engine's tab-separated text into plain structs and answers questions about them. Both
// readers cut the text into lines, pass over empty ones, undo the escapes in each field and stop
// at the first line they cannot read. The remaining functions work on the parsed lines alone, to
// choose outputs and devices or to shorten a place for display.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool unescaped(std::string_view field, std::string& text) {
  text.clear();
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      text += field[i];
      continue;
    }
    if (++i == field.size()) return false;
    switch (field[i]) {
      case '\\': text += '\\'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'r': text += '\r'; break;
      case 'x': {
        // Both digits must lie inside the field: "\x4" at its end is refused.
        if (i + 2 >= field.size()) return false;
        const int high = hex_digit(field[i + 1]);
        const int low = hex_digit(field[i + 2]);
        if (high < 0 || low < 0) return false;
        // "\x41" gives 4 * 16 + 1 = 65, the byte of "A". Capital hex digits are refused.
        text += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default: return false;
    }
  }
  return true;
}

bool read_status(std::string_view text, std::vector<StatusLine>& lines, std::string& why) {
  lines.clear();
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    std::array<std::string, 9> fields;
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      const std::string_view raw = line.substr(start, tab == std::string_view::npos ? tab : tab - start);
      // The count is checked first, so a tenth field is refused before it could be stored past the
      // array. A bare "-" skips the unescaping and leaves its field empty.
      if (count == fields.size() || (raw != "-" && !unescaped(raw, fields[count]))) {
        why = std::string(line);
        return false;
      }
      ++count;
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    // Too many fields were refused above, so this catches a line with too few.
    if (count != fields.size()) {
      why = std::string(line);
      return false;
    }
    lines.push_back({fields[0], fields[1] == "connected", fields[2], fields[3], fields[4], fields[5], fields[6],
                     fields[7], fields[8]});
  }
  return true;
}

bool read_facts(std::string_view text, DesktopFacts& facts, std::string& why) {
  facts = DesktopFacts{};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    std::string value;
    // Only the first tab separates name from value.
    if (tab == std::string_view::npos || !unescaped(line.substr(tab + 1), value)) {
      why = std::string(line);
      return false;
    }
    const std::string_view name = line.substr(0, tab);
    if (name == "desktop") facts.desktop = value;
    if (name == "applies") facts.at_next_start = value == "at-next-start";
    // A fact for root's files may come on several lines, and each adds a file; for the desktop's
    // name the last line holds.
    if (name == "root-writes-mapping") facts.root_mapping.push_back(value);
    if (name == "root-writes-calibration") facts.root_calibration.push_back(value);
  }
  if (facts.desktop.empty()) why = "(no desktop named)";
  return !facts.desktop.empty();
}

std::vector<std::string> connected_outputs(const std::vector<StatusLine>& lines) {
  std::vector<std::string> outputs;
  for (const StatusLine& line : lines) {
    // An output with two devices has two lines, so it is added only at its first.
    if (line.connected && !line.output.empty() && !contains(outputs, line.output)) outputs.push_back(line.output);
  }
  return outputs;
}

std::vector<std::string> devices_left(const std::vector<StatusLine>& lines, const std::vector<std::string>& mapped) {
  std::vector<std::string> panels;
  for (const StatusLine& line : lines) {
    // A device without a known panel adds nothing here. An empty entry would match every other
    // device without a panel below and drop them all.
    if (contains(mapped, line.node) && !line.panel.empty()) panels.push_back(line.panel);
  }
  std::vector<std::string> left;
  for (const StatusLine& line : lines) {
    // With nodes A and B on one panel and only A mapped, B is left out as well; a device on
    // another panel stays.
    if (line.node.empty() || contains(mapped, line.node) || contains(panels, line.panel)) continue;
    left.push_back(line.node);
  }
  return left;
}

std::string place_of(const std::string& kept) {
  // Only the first colon ends the kind, so "file:/a:b" gives "/a:b"; without a colon the text is
  // returned whole.
  const std::size_t colon = kept.find(':');
  return colon == std::string::npos ? kept : kept.substr(colon + 1);
}
