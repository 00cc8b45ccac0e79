// SPDX-License-Identifier: MIT
#include "offers.h"

#include <glib.h>

#include <algorithm>

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Either field alone counts: a line that names an output, or one that has a mapping of its own.
bool is_mapped(const StatusLine& line) { return !line.output.empty() || !line.mapping.empty(); }

// The devices of a panel share its hardware; a device without one is a
// panel of its own.
std::string panel_of(const StatusLine& line) { return line.panel.empty() ? "node:" + line.node : line.panel; }

}  // namespace

// Works in two passes over LINES. The first must end before the second starts, as a panel's mapped
// device may be listed after its touchscreen: a touchscreen on event5 without a mapping is passed
// over when event6, on the same panel, has one.
std::vector<Offer> panels_to_offer(const std::vector<StatusLine>& lines, const std::vector<std::string>& touchscreens,
                                   const std::vector<std::string>& dismissed, const std::vector<std::string>& offered) {
  std::vector<std::string> known;
  for (const StatusLine& line : lines) {
    if (!line.node.empty() && is_mapped(line)) known.push_back(panel_of(line));
  }
  std::vector<Offer> offers;
  for (const StatusLine& line : lines) {
    if (line.node.empty() || !contains(touchscreens, line.node)) continue;
    const std::string panel = panel_of(line);
    if (contains(known, panel)) continue;
    // Noted before the memory is looked up, so a second touchscreen of a dismissed panel is not
    // offered in its place.
    known.push_back(panel);  // one offer per panel
    Offer offer{line.key.empty() ? "name:" + line.name : line.key, line.node, line.name};
    if (contains(dismissed, offer.memory) || contains(offered, offer.memory)) continue;
    offers.push_back(std::move(offer));
  }
  return offers;
}

std::vector<std::string> read_memory(std::string_view text) {
  std::vector<std::string> memory;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a final line break END is npos: the line is then all that is left, and TEXT is
    // emptied to end the loop.
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    std::string panel;
    if (!line.empty() && unescaped(line, panel)) memory.push_back(std::move(panel));
  }
  return memory;
}

std::string memory_text(const std::vector<std::string>& memory) {
  std::string text;
  for (const std::string& panel : memory) {
    for (char c : panel) {
      // The backslash is escaped too, so that a name holding a backslash and an n does not read
      // back as a line break.
      if (c == '\\')
        text += "\\\\";
      else if (c == '\n')
        text += "\\n";
      else
        text += c;
    }
    text += '\n';
  }
  return text;
}

std::string shown_name(std::string_view name, bool markup) {
  gchar* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
  std::string plain;
  // Goes by whole characters, not bytes, so a sequence of several bytes is copied unsplit.
  for (const gchar* p = valid; *p != '\0'; p = g_utf8_next_char(p)) {
    const gunichar c = g_utf8_get_char(p);
    if (g_unichar_iscntrl(c))
      plain += ' ';
    else
      plain.append(p, g_utf8_next_char(p) - p);
  }
  g_free(valid);
  if (!markup) return plain;
  // Comes after the control characters are gone, which this call would otherwise write out as
  // character references.
  gchar* escaped = g_markup_escape_text(plain.c_str(), -1);
  std::string shown = escaped;
  g_free(escaped);
  return shown;
}
