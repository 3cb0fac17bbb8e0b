// The lines of a desktop entry that the root's Program Manager writes for a
// program of the installation. Every path in them is the user's (the root,
// the program, its arguments), so each is written to be read as itself and
// nothing else: by the entry's string escapes, by the Exec key's quoting and
// field codes, and by the programs the Exec line runs.
#include "shell_internal.h"

#include <cctype>

std::string kovplat::desktop_exec_quote(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word)
    if (!std::isalnum(static_cast<unsigned char>(c)) && std::string("/._-=+,:").find(c) == std::string::npos) plain = false;
  if (plain) return word;
  std::string q = "\"";
  for (char c : word) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') q += '\\';
    q += c;
  }
  return q + "\"";
}

std::string kovplat::desktop_entry_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// env sets the root, but takes any word with "=" for one more assignment
// until the program's: so the program is handed on by a shell as one of its
// arguments ("$@"), never read as a word of a command. A "%" is a field code
// of the launcher anywhere in the line: written "%%".
std::string kovplat::desktop_entry_exec(const std::string& root, const std::vector<std::string>& argv) {
  std::vector<std::string> words = {"env", "KOV_ROOT=" + root, "sh", "-c", "exec \"$@\"", "sh"};
  words.insert(words.end(), argv.begin(), argv.end());
  std::string exec;
  for (const std::string& w : words) {
    if (!exec.empty()) exec += ' ';
    for (char c : desktop_exec_quote(w)) exec += c == '%' ? std::string("%%") : std::string(1, c);
  }
  return desktop_entry_value(exec);
}
