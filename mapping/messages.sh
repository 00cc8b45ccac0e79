# shellcheck shell=sh
# SPDX-License-Identifier: MIT
# The one voice of map-touchscreens and name-touchscreens: say, warn and
# die, under the name the program sets once in $program; and text from
# outside (a device's name, an argument, a line of a file) as a message
# shows it: on one line, with no byte a terminal would act on, and cut to a
# length a person reads; and whether such text is UTF-8.

# What the walk tells the person at the screen.
say() {  # say MESSAGE
  printf '%s\n' "$*" >&2
}

# A failure or a refusal, in one line under the program's name.
warn() {  # warn MESSAGE
  printf '%s: %s\n' "$program" "$*" >&2
}

# Ends the run with STATUS, saying why.
die() {  # die STATUS MESSAGE
  local status
  status=$1
  shift
  warn "$@"
  exit "$status"
}

# Awk functions for programs that read such text; run them with LC_ALL=C,
# so that a string is its bytes.
#   utf8_at(TEXT, I): the length of the UTF-8 character at byte I, or 0
#     where none starts (no overlong form, no surrogate);
#   is_utf8(TEXT): whether all of TEXT is UTF-8;
#   shown(TEXT): printable ASCII and UTF-8 as they are; a backslash as \\,
#     a tab as \t, a newline as \n, a carriage return as \r, and any other
#     control byte (the C1 controls, which some terminals obey, among them)
#     or a byte that is not UTF-8 as \xHH; past 120 bytes, "...";
#   escaped(TEXT, MOST): the same, cut past MOST bytes, or never where
#     MOST is 0: text on one field of a line that programs read.
text_awk='
function byte_at(text, i,    k) {
  if (!bytes_known) {
    for (k = 1; k < 256; k++) byte_of[sprintf("%c", k)] = k
    bytes_known = 1
  }
  return byte_of[substr(text, i, 1)] + 0
}
function utf8_at(text, i,    b, c, size, k) {
  b = byte_at(text, i)
  if (b < 128) return 1
  size = b >= 194 && b <= 223 ? 2 : b >= 224 && b <= 239 ? 3 : b >= 240 && b <= 244 ? 4 : 0
  if (size == 0 || i + size - 1 > length(text)) return 0
  for (k = 1; k < size; k++) {
    c = byte_at(text, i + k)
    if (c < 128 || c > 191) return 0
  }
  c = byte_at(text, i + 1)
  if ((b == 224 && c < 160) || (b == 237 && c > 159) || (b == 240 && c < 144) || (b == 244 && c > 143)) return 0
  return size
}
function is_utf8(text,    i, size) {
  for (i = 1; i <= length(text); i += size)
    if (!(size = utf8_at(text, i))) return 0
  return 1
}
function shown(text) { return escaped(text, 120) }
function escaped(text, most,    out, i, n, c, b, size) {
  out = ""
  n = length(text)
  for (i = 1; i <= n && (most == 0 || length(out) < most); i++) {
    c = substr(text, i, 1)
    b = byte_at(text, i)
    if (c == "\\") out = out "\\\\"
    else if (b == 9) out = out "\\t"
    else if (b == 10) out = out "\\n"
    else if (b == 13) out = out "\\r"
    else if (b >= 32 && b < 127) out = out c
    else if (b >= 128 && (size = utf8_at(text, i)) && !(b == 194 && byte_at(text, i + 1) < 160)) {
      out = out substr(text, i, size)
      i += size - 1
    } else out = out sprintf("\\x%02x", b)
  }
  if (i <= n) out = out "..."
  return out
}'

# Runs the awk program END on TEXT, whole, as the variable text.
on_text() {  # on_text TEXT END
  # The dot keeps a newline at the end, which awk would drop.
  printf '%s.' "$1" | LC_ALL=C awk "$text_awk"'
    { text = text (NR > 1 ? "\n" : "") $0 }
    END { text = substr(text, 1, length(text) - 1); '"$2"' }'
}

# Prints TEXT as shown() shows it, with no newline after it.
shown() { on_text "$1" 'printf "%s", shown(text)'; }  # shown TEXT

# Prints TEXT as escaped() spells it, whole: for a field of a line.
escaped() { on_text "$1" 'printf "%s", escaped(text, 0)'; }  # escaped TEXT

# True when TEXT is UTF-8.
is_utf8() { on_text "$1" 'exit !is_utf8(text)'; }  # is_utf8 TEXT
