// kovrc: user-defined and RCDATA resources, whose bytes come from a file
// ("name TYPE file.bin") or from a data block ("name TYPE BEGIN 1, 2, "ab" END").
#include "rc.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace kovrc {
namespace {

std::string folder_of(const std::string& file) {
  auto slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

// The file next to the script, else in an include folder.
std::string read_data_file(Parser& p, const Token& at, const std::string& name) {
  std::vector<std::string> candidates;
  if (!name.empty() && name[0] == '/') candidates.push_back(name);
  candidates.push_back(folder_of(at.file) + name);
  for (const auto& d : p.include_dirs()) candidates.push_back(d + "/" + name);
  for (const auto& c : candidates) {
    std::ifstream f(c, std::ios::binary);
    if (!f) continue;
    p.note_dependency(c);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  p.fail(at, "cannot open data file " + name);
}

// BEGIN numbers (16-bit words, as the resource language writes them) and
// strings (bytes, no terminator) END
std::string read_data_block(Parser& p) {
  std::string out;
  p.expect_begin();
  while (!p.is_end()) {
    if (p.at_end()) p.fail(p.peek(), "data block without END");
    if (p.peek().kind == Token::kString) {
      out += p.string_literal();
    } else {
      long long v = p.expr();
      out += static_cast<char>(v & 0xFF);
      out += static_cast<char>((v >> 8) & 0xFF);
    }
    p.accept(",");
  }
  p.expect_end();
  return out;
}

}  // namespace

void user_resource(Parser& p, const Token& name, const Token& type) {
  while (p.peek().kind == Token::kName && p.is_option(p.peek())) p.next();
  kovres::Entry e;
  if (upper(type.text) == "RCDATA") {
    e.type = kovres::kTypeRcData;
  } else {
    e.type = 0;
    e.type_name = upper(type.text);
  }
  e.named = name.kind == Token::kName;
  if (e.named) {
    e.name = upper(name.text);
  } else {
    if (name.value < 0 || name.value > 0xFFFF) p.fail(name, "resource id out of range 0-65535");
    e.id = static_cast<std::uint32_t>(name.value);
  }
  if (p.peek().kind == Token::kString) {
    Token at = p.peek();
    e.data = read_data_file(p, at, p.string_literal());
  } else {
    e.data = read_data_block(p);
  }
  p.add(std::move(e), name);
}

}  // namespace kovrc
