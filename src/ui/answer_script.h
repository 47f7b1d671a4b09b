#pragma once
// The lines an unattended run answers with, taken one at a time as the program waits for the
// user. Blank lines and lines starting with "#" are skipped; spaces around a line are ignored.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zelkor::ui {

class AnswerScript {
 public:
  struct Line {
    std::size_t number;  // 1-based line number in the file
    std::string text;
  };

  AnswerScript(std::string_view content, std::string origin);
  // Reads `path`; throws std::runtime_error when it cannot.
  static std::unique_ptr<AnswerScript> fromFile(const std::string& path);

  std::optional<Line> next();
  bool empty() const { return lines_.empty(); }
  // Where the lines come from, for messages ("answers.txt").
  const std::string& origin() const { return origin_; }

 private:
  std::deque<Line> lines_;
  std::string origin_;
};

}  // namespace zelkor::ui
