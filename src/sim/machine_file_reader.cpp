#include "sim/machine_file_reader.h"

// The TOML reader's internal assertions are left out in every build. One of them (a table
// header or dotted key that starts with no key character, as in "[$]") fires before the reader's
// own check of the same thing, which reports it as a parse error with its line; with the
// assertion in, a build without NDEBUG stopped on such a file instead of naming the line.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

namespace zelkor::sim {

namespace {

std::string Location(const std::filesystem::path& file, const toml::node* node) {
  std::ostringstream out;
  out << "machine file " << file.string();
  if (node && node->source().begin.line > 0) out << ", line " << node->source().begin.line;
  return out.str();
}

// The TOML reader's test for non-ASCII blanks has no answer for three blocks of code points
// (U+00A1..U+0499, U+2C8E..U+3087 but U+3000, U+FB26..U+FEFE): for them it runs into undefined
// behaviour. It asks wherever a blank may stand, and on a malformed line that can be inside what
// would otherwise be a string, so such a character is refused anywhere; a string can still hold
// it as an escape ("\u00e9").
bool UnsafeForBlankTest(char32_t c) {
  if (c <= 0xA0 || c >= 0xFEFF || c == 0x3000) return false;
  const auto block = (std::uint64_t(c) - 0xA0) / 0x3FA;
  return block == 0 || block == 11 || block == 63;
}

// The line and code point of the first such character, decoding UTF-8 as the reader does.
std::optional<std::pair<std::size_t, char32_t>> UnreadableCharacter(std::string_view text) {
  std::size_t line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = [&](std::size_t k) {
      return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u;
    };
    const unsigned lead = byte(i);
    if (lead == '\n') ++line;
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    bool whole = true;
    for (std::size_t k = 1; k < length && whole; ++k) {
      whole = (byte(i + k) & 0xC0) == 0x80;
      c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (whole && UnsafeForBlankTest(c)) return std::pair{line, c};
    i += whole ? length : 1;
  }
  return std::nullopt;
}

}  // namespace

TableReader::TableReader(const toml::table& table, std::string path,
                         const std::filesystem::path& file)
    : table_(&table), path_(std::move(path)), file_(file) {}

const toml::node* TableReader::find(std::string_view key) {
  consumed_.emplace(key);
  return table_->get(key);
}

std::string TableReader::qualified(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void TableReader::failAt(const toml::node* node, std::string_view key,
                         std::string_view problem) const {
  throw MachineFileError(Location(file_, node ? node : table_) + ": key \"" + qualified(key) +
                         "\" " + std::string(problem));
}

void TableReader::fail(std::string_view key, std::string_view problem) const {
  failAt(table_->get(key), key, problem);
}

void TableReader::failTable(std::string_view problem) const {
  throw MachineFileError(Location(file_, table_) + ": table \"" + path_ + "\" " +
                         std::string(problem));
}

std::optional<bool> TableReader::boolean(std::string_view key) {
  const toml::node* node = find(key);
  if (!node) return std::nullopt;
  if (auto value = node->value<bool>(); value && node->is_boolean()) return *value;
  failAt(node, key, "must be true or false");
}

std::optional<std::string> TableReader::string(std::string_view key) {
  const toml::node* node = find(key);
  if (!node) return std::nullopt;
  if (node->is_string()) return std::string(*node->value<std::string_view>());
  failAt(node, key, "must be a string");
}

std::optional<std::int64_t> TableReader::integer(std::string_view key, std::int64_t min,
                                                 std::int64_t max) {
  const toml::node* node = find(key);
  if (!node) return std::nullopt;
  if (!node->is_integer()) failAt(node, key, "must be a whole number");
  const std::int64_t value = *node->value<std::int64_t>();
  if (value < min || value > max) {
    failAt(node, key, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
  }
  return value;
}

std::optional<double> TableReader::number(std::string_view key, double min, double max) {
  const toml::node* node = find(key);
  if (!node) return std::nullopt;
  if (!node->is_number()) failAt(node, key, "must be a number");
  const double value = *node->value<double>();
  if (!(value >= min && value <= max)) {
    std::ostringstream range;
    range << "must lie between " << min << " and " << max;
    failAt(node, key, range.str());
  }
  return value;
}

std::string TableReader::stringChoice(std::string_view key,
                                      const std::vector<std::string_view>& names) {
  const toml::node* node = find(key);
  if (!node) return {};
  if (node->is_string()) {
    const std::string_view value = *node->value<std::string_view>();
    for (std::string_view name : names) {
      if (name == value) return std::string(value);
    }
  }
  std::string allowed;
  for (std::string_view name : names) {
    allowed += allowed.empty() ? "\"" : ", \"";
    allowed += name;
    allowed += "\"";
  }
  failAt(node, key, "must be one of " + allowed);
}

std::optional<TableReader> TableReader::table(std::string_view key) {
  const toml::node* node = find(key);
  if (!node) return std::nullopt;
  if (!node->is_table()) failAt(node, key, "must be a table");
  return TableReader(*node->as_table(), qualified(key), file_);
}

std::vector<TableReader> TableReader::tables(std::string_view key) {
  std::vector<TableReader> result;
  const toml::node* node = find(key);
  if (!node) return result;
  const toml::array* array = node->as_array();
  if (!array || !array->is_array_of_tables()) failAt(node, key, "must be an array of tables");
  for (std::size_t i = 0; i < array->size(); ++i) {
    result.emplace_back(*array->get(i)->as_table(), qualified(key) + "[" + std::to_string(i) + "]",
                        file_);
  }
  return result;
}

void TableReader::finish() const {
  for (const auto& [key, node] : *table_) {
    if (!consumed_.contains(key.str())) {
      throw MachineFileError(Location(file_, &node) + ": unknown key \"" + qualified(key.str()) +
                             "\"");
    }
  }
}

struct MachineFileParser::Document {
  toml::table root;
};

MachineFileParser::MachineFileParser(std::filesystem::path file)
    : file_(std::move(file)), document_(std::make_unique<Document>()) {
  try {
    std::ifstream in(file_, std::ios::binary);
    if (!in || std::filesystem::is_directory(file_)) {
      document_->root = toml::parse_file(file_.string());  // its own message for the failure
      return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (const auto found = UnreadableCharacter(text)) {
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", unsigned(found->second));
      throw MachineFileError("machine file " + file_.string() + ", line " +
                             std::to_string(found->first) + ": the character " + code +
                             " cannot be read here; in a string, write it as an escape");
    }
    document_->root = toml::parse(text, file_.string());
  } catch (const toml::parse_error& error) {
    std::ostringstream out;
    out << "machine file " << file_.string();
    if (error.source().begin.line > 0) out << ", line " << error.source().begin.line;
    out << ": " << error.description();
    throw MachineFileError(out.str());
  }
}

MachineFileParser::~MachineFileParser() = default;

TableReader MachineFileParser::root() {
  return TableReader(document_->root, "", file_);
}

}  // namespace zelkor::sim
