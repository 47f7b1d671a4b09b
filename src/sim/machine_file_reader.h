#pragma once
// Reading a machine file table by table: every key must be known, of the right type and in
// range; anything else stops the load with a message that names the file, the line and the key.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace toml {
inline namespace v3 {
class table;
class node;
}  // namespace v3
}  // namespace toml

namespace zelkor::sim {

class MachineFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TableReader {
 public:
  // `path` is the dotted name of the table ("" for the root), used in messages.
  TableReader(const toml::table& table, std::string path, const std::filesystem::path& file);

  std::optional<bool> boolean(std::string_view key);
  std::optional<std::string> string(std::string_view key);
  std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max);
  std::optional<double> number(std::string_view key, double min, double max);
  template <typename Enum>
  std::optional<Enum> choice(std::string_view key,
                             std::initializer_list<std::pair<std::string_view, Enum>> options);
  std::optional<TableReader> table(std::string_view key);
  std::vector<TableReader> tables(std::string_view key);  // an array of tables

  // Throws for the first key of this table that no reader asked for.
  void finish() const;

  [[noreturn]] void fail(std::string_view key, std::string_view problem) const;
  // A problem of the table as a whole, such as two keys that exclude each other.
  [[noreturn]] void failTable(std::string_view problem) const;
  const std::filesystem::path& file() const { return file_; }

 private:
  const toml::node* find(std::string_view key);
  std::string qualified(std::string_view key) const;
  [[noreturn]] void failAt(const toml::node* node, std::string_view key,
                           std::string_view problem) const;
  std::string stringChoice(std::string_view key, const std::vector<std::string_view>& names);

  const toml::table* table_;
  std::string path_;
  std::filesystem::path file_;
  std::set<std::string, std::less<>> consumed_;
};

template <typename Enum>
std::optional<Enum> TableReader::choice(
    std::string_view key, std::initializer_list<std::pair<std::string_view, Enum>> options) {
  std::vector<std::string_view> names;
  for (const auto& option : options) names.push_back(option.first);
  const std::string picked = stringChoice(key, names);
  if (picked.empty()) return std::nullopt;
  for (const auto& option : options) {
    if (option.first == picked) return option.second;
  }
  return std::nullopt;
}

// Parses `file` and hands its root table to `read`, which must call finish() on every table it
// reads. Syntax errors become MachineFileError with the file and line.
class MachineFileParser {
 public:
  explicit MachineFileParser(std::filesystem::path file);
  ~MachineFileParser();
  TableReader root();

 private:
  std::filesystem::path file_;
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace zelkor::sim
