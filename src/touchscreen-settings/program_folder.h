// SPDX-License-Identifier: MIT
// Where the running program lies, so that the settings app and the offer
// find map-touchscreens, the prompt and their catalogues where they were
// installed together (under any prefix or DESTDIR).
#pragma once

#include <string>

// The folder this program lies in.
std::string program_folder();
