#pragma once
// The transcript of a run: one JSON object per line for every user-visible event, each with an
// "event" field. Each line reaches the file as it is written, so a crash keeps what came before.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "ui/json.h"

namespace zelkor::ui {

class Transcript {
 public:
  using Sink = std::function<void(std::string_view line)>;

  // Writes nowhere.
  Transcript() = default;
  explicit Transcript(Sink sink) : sink_(std::move(sink)) {}
  // Creates or truncates `path`; throws std::runtime_error when it cannot.
  static std::unique_ptr<Transcript> openFile(const std::string& path);

  bool active() const { return static_cast<bool>(sink_); }

  // Writes `event` with "event": `name` in front. Callable from any thread.
  void write(std::string_view name, const JsonObject& fields);

  // Events the program reports itself.
  void status(std::string_view text);
  // A percentage that an engine reported for the running update.
  void progress(int percent);
  void restart(bool requested, bool accepted);
  // The machine's lock against shutdown and sleep: "taken" (with what it holds off and how),
  // "unavailable" or "released".
  void inhibit(std::string_view state, std::string_view what = {}, std::string_view mode = {});
  void exit(int code);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace zelkor::ui
