// SPDX-License-Identifier: MIT
#include "program_folder.h"

#include <glib.h>

// Follows the /proc link to the running executable; if unreadable, the folder is ".".
std::string program_folder() {
  char* self = g_file_read_link("/proc/self/exe", nullptr);
  char* folder = g_path_get_dirname(self != nullptr ? self : ".");
  std::string path = folder;
  g_free(folder);
  g_free(self);
  return path;
}
