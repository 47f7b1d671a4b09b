#include "sim/machine_file_reader.h"

#include <toml++/toml.h>
#include <sstream>

namespace zelkor::sim {

namespace {

std::string Location(const std::filesystem::path& file, const toml::node* node) {
  std::ostringstream out;
  out << "machine file " << file.string();
  if (node && node->source().begin.line > 0) out << ", line " << node->source().begin.line;
  return out.str();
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
    document_->root = toml::parse_file(file_.string());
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
