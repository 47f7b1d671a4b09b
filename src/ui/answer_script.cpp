/*
 * Splits the content into lines once, at construction, and hands them out in order from a queue.
 * fromFile only reads the whole file and passes it on, with its path as the origin.
 */
#include "ui/answer_script.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zelkor::ui {

AnswerScript::AnswerScript(std::string_view content, std::string origin)
    : origin_(std::move(origin)) {
  std::size_t number = 0;
  while (!content.empty()) {
    const auto end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // A last line without a newline still counts, and a trailing newline ends the loop without
    // adding an empty line.
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
    // The count goes up before any line is skipped, so the numbers match the file across blank and
    // comment lines.
    ++number;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
      line.remove_suffix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
      line.remove_prefix(1);
    if (line.empty() || line.front() == '#') continue;
    lines_.push_back({number, std::string(line)});
  }
}

std::unique_ptr<AnswerScript> AnswerScript::fromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read the answers " + path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  return std::make_unique<AnswerScript>(content.str(), path);
}

std::optional<AnswerScript::Line> AnswerScript::next() {
  if (lines_.empty()) return std::nullopt;
  Line line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

}  // namespace zelkor::ui
