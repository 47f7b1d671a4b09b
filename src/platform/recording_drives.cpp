/*
 * Records every call an optical-drive layer answers, one JSON line per event, and replays such a
 * file in place of real drives. RecordingOpticalDrives forwards each call to the inner drives and
 * writes its arguments and result through a Sink it shares with every RecordingHandle it hands
 * out, so commands on opened drives land in the same file in call order. ReplayOpticalDrives loads
 * all events at construction and answers each call from the next event, which must have the same
 * kind and arguments. The first mismatch is kept as the divergence, and every later call then
 * fails. Both sides number successful opens 1, 2, 3 in order, which is how command events find
 * their handle.
 */
#include "platform/recording_drives.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelkor::platform {

namespace {

const char* DirectionName(DataDirection direction) {
  switch (direction) {
    case DataDirection::Out:
      return "out";
    case DataDirection::In:
      return "in";
    case DataDirection::None:
      break;
  }
  return "none";
}

// Sixteen zero-padded lower-case digits: a hash of 0x1f reads "000000000000001f".
std::string HashText(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Lines are written with their fields in a fixed order, so that a person can read them.
using Line = nlohmann::ordered_json;
using Event = nlohmann::json;

// Indent -1 keeps each event on a single line, which the replay reads back line by line. replace
// puts a substitute character where a text is not valid UTF-8, instead of the dump throwing.
std::string Dump(const Line& line) {
  return line.dump(-1, ' ', false, Line::error_handler_t::replace);
}

// Bytes travel as hexadecimal text: two lower-case digits a byte.
std::string Hex(std::span<const std::uint8_t> bytes) {
  // The high nibble comes first: bytes 0x12 0xab become "12ab".
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> FromHex(std::string_view text) {
  // An odd length or any non-hex character gives no value; upper-case digits are accepted too.
  // "1a" yields 1*16+10 = 26.
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  return bytes;
}

// Members read from a recording: a missing or mistyped one reads as empty, zero or false, and
// the replay then diverges instead of failing on the type.
std::string Text(const Event& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

double Number(const Event& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_number() ? it->get<double>() : 0.0;
}

// A member that the replay turns into a status, a count or an address: a whole number inside
// T's range, or zero like a missing one. Converting a number beyond the range (a hand-edited or
// damaged recording) straight to T would be undefined.
template <typename T>
T Whole(const Event& event, const char* key) {
  // For uint8_t, 300 fails the range test and 2.5 fails the truncation test, and both read as 0; 7
  // reads as 7.
  const double value = Number(event, key);
  const bool fits = value >= double(std::numeric_limits<T>::min()) &&
                    value <= double(std::numeric_limits<T>::max()) && value == std::trunc(value);
  return fits ? static_cast<T>(value) : T{0};
}

// Only a JSON true counts: the string "true" or the number 1 reads false.
bool Flag(const Event& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Each byte is XORed in before the multiply, the FNV-1a order; an empty span returns the starting
// value unchanged.
std::uint64_t Fnv1a64(std::span<const std::uint8_t> bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// ---------------------------------------------------------------------------------------------
// Recording

struct RecordingOpticalDrives::Sink {
  // One lock for all writers, so lines from the drives object and from every handle sharing this
  // sink never interleave.
  std::mutex mutex;
  std::ofstream out;
  void write(const std::string& line) {
    std::lock_guard lock(mutex);
    out << line << '\n';
    out.flush();  // a recording must survive a crash of the program it records
  }
};

namespace {

class RecordingHandle final : public DriveHandle {
 public:
  // The clock is held by pointer and must outlive the handle. The sink is shared, so it lives as
  // long as any handle does, even after the RecordingOpticalDrives is gone.
  RecordingHandle(std::unique_ptr<DriveHandle> inner, int id, const Clock& clock,
                  std::shared_ptr<RecordingOpticalDrives::Sink> sink)
      : inner_(std::move(inner)), id_(id), clock_(&clock), sink_(std::move(sink)) {}

  ScsiOutcome execute(const ScsiCommand& command) override {
    const auto start = clock_->now();
    ScsiOutcome outcome = inner_->execute(command);
    const double seconds = std::chrono::duration<double>(clock_->now() - start).count();
    Line line;
    line["event"] = "command";
    line["handle"] = id_;
    line["cdb"] = Hex(command.cdbBytes());
    line["dir"] = DirectionName(command.direction);
    line["length"] = command.data.size();
    line["timeout"] = command.timeoutSeconds;
    line["ok"] = outcome.transportOk;
    line["status"] = int(outcome.scsiStatus);
    line["sense"] = Hex(std::span(outcome.sense).first(outcome.senseLength));
    line["transferred"] = outcome.transferred;
    line["os_error"] = outcome.osError;
    line["seconds"] = seconds;
    // Reading commands keep only the bytes reported moved, capped at the buffer: transferred 4096
    // on a 2048-byte buffer records 2048 bytes, and transferred 0 records an empty text.
    const std::size_t moved = std::min<std::size_t>(outcome.transferred, command.data.size());
    if (command.direction == DataDirection::In) {
      line["data"] = Hex(command.data.first(moved));
    } else if (command.direction == DataDirection::Out) {
      // A write no larger than kRecordedWriteBytes keeps its bytes; a larger one keeps only its
      // hash, 16 hex digits instead of two per byte. The replay compares neither.
      if (command.data.size() <= kRecordedWriteBytes) {
        line["data"] = Hex(command.data);
      } else {
        line["fnv1a64"] = HashText(Fnv1a64(command.data));
      }
    }
    sink_->write(Dump(line));
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    const auto answer = inner_->queryAddress();
    Line line;
    line["event"] = "address";
    line["handle"] = id_;
    // Three answers: none when the inner handle gave no answer, else valid or empty by its flag.
    // The address fields are written for both valid and empty.
    line["answer"] = !answer ? "none" : answer->valid ? "valid" : "empty";
    if (answer) {
      line["port"] = int(answer->address.portNumber);
      line["path"] = int(answer->address.pathId);
      line["target"] = int(answer->address.targetId);
      line["lun"] = int(answer->address.lun);
    }
    sink_->write(Dump(line));
    return answer;
  }

 private:
  std::unique_ptr<DriveHandle> inner_;
  int id_;
  const Clock* clock_;
  std::shared_ptr<RecordingOpticalDrives::Sink> sink_;
};

}  // namespace

RecordingOpticalDrives::RecordingOpticalDrives(OpticalDrives& inner, const Clock& clock,
                                               const std::filesystem::path& file)
    : inner_(&inner), clock_(&clock), sink_(std::make_shared<Sink>()) {
  // Append mode: a later run adds its own recording header after the earlier lines, and the replay
  // skips every header, so the runs read back as one sequence.
  sink_->out.open(file, std::ios::app);
  if (!sink_->out) throw std::runtime_error("cannot write the recording " + file.string());
  sink_->write(Dump(Line{{"event", "recording"}, {"version", 1}}));
}

RecordingOpticalDrives::~RecordingOpticalDrives() = default;

std::optional<std::vector<std::string>> RecordingOpticalDrives::logicalDriveRoots() const {
  const auto roots = inner_->logicalDriveRoots();
  sink_->write(Dump(Line{{"event", "roots"},
                         {"ok", roots.has_value()},
                         {"roots", roots.value_or(std::vector<std::string>{})}}));
  return roots;
}

DriveType RecordingOpticalDrives::driveType(const std::string& root) const {
  const DriveType type = inner_->driveType(root);
  sink_->write(Dump(Line{{"event", "type"}, {"root", root}, {"type", int(type)}}));
  return type;
}

OpenedDrive RecordingOpticalDrives::open(const std::string& root) {
  OpenedDrive opened = inner_->open(root);
  // Only a successful open takes a number; a failed one is written with handle 0, which the replay
  // reads as failure.
  const int id = opened.handle ? ++handles_ : 0;
  sink_->write(
      Dump(Line{{"event", "open"}, {"root", root}, {"handle", id}, {"error", opened.osError}}));
  if (opened.handle) {
    opened.handle = std::make_unique<RecordingHandle>(std::move(opened.handle), id, *clock_, sink_);
  }
  return opened;
}

// ---------------------------------------------------------------------------------------------
// Replay

struct ReplayOpticalDrives::State {
  // Shared by the replay drives and every ReplayHandle; each call holds it for its whole
  // take-and-answer, so events are consumed one call at a time.
  mutable std::mutex mutex;
  std::vector<Event> events;
  std::size_t next = 0;
  std::string divergence;
  int handles = 0;

  // The next event when it is of `kind` and `matches`; otherwise the divergence is noted.
  template <typename Match>
  const Event* take(std::string_view kind, const std::string& call, Match matches) {
    // Once a divergence is set, every call gets null and consumes nothing, so the reported
    // divergence is always the first mismatch.
    if (!divergence.empty()) return nullptr;
    if (next >= events.size()) {
      divergence = "call beyond the end of the recording: " + call;
      return nullptr;
    }
    const Event& event = events[next];
    if (Text(event, "event") != kind || !matches(event)) {
      // Events are counted from 1: a mismatch at index 2 reads "event 3 of the recording is open,
      // the program made drive type of sr0".
      divergence = "event " + std::to_string(next + 1) + " of the recording is " +
                   Text(event, "event") + ", the program made " + call;
      return nullptr;
    }
    ++next;
    return &event;
  }
};

namespace {

class ReplayHandle final : public DriveHandle {
 public:
  ReplayHandle(std::shared_ptr<ReplayOpticalDrives::State> state, int id)
      : state_(std::move(state)), id_(id) {}

  ScsiOutcome execute(const ScsiCommand& command) override {
    std::lock_guard lock(state_->mutex);
    const std::string cdb = Hex(command.cdbBytes());
    const char* direction = DirectionName(command.direction);
    const std::string call = "command " + cdb + " " + direction + " " +
                             std::to_string(command.data.size()) + " on handle " +
                             std::to_string(id_);
    // A command matches on handle, CDB, direction and buffer length; timeout and written data are
    // not compared.
    const Event* event = state_->take("command", call, [&](const Event& e) {
      return Number(e, "handle") == id_ && Text(e, "cdb") == cdb && Text(e, "dir") == direction &&
             Number(e, "length") == double(command.data.size());
    });
    ScsiOutcome outcome;
    if (!event) return outcome;  // transport failure
    outcome.transportOk = Flag(*event, "ok");
    outcome.scsiStatus = Whole<std::uint8_t>(*event, "status");
    outcome.osError = Whole<int>(*event, "os_error");
    if (auto sense = FromHex(Text(*event, "sense"))) outcome.setSense(*sense);
    outcome.transferred = Whole<std::uint32_t>(*event, "transferred");
    if (command.direction == DataDirection::In) {
      // Recorded data fills the caller's buffer up to the shorter of the two lengths; any rest of
      // the buffer keeps what it held.
      if (auto data = FromHex(Text(*event, "data"))) {
        const std::size_t n = std::min(data->size(), command.data.size());
        std::copy_n(data->begin(), n, command.data.begin());
      }
    }
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    std::lock_guard lock(state_->mutex);
    const Event* event = state_->take("address", "address query on handle " + std::to_string(id_),
                                      [&](const Event& e) { return Number(e, "handle") == id_; });
    if (!event) return std::nullopt;
    const std::string answer = Text(*event, "answer");
    // Any answer text other than none and valid gives an answer marked not valid.
    if (answer == "none") return std::nullopt;
    AddressAnswer result;
    result.valid = answer == "valid";
    result.address.portNumber = Whole<std::uint8_t>(*event, "port");
    result.address.pathId = Whole<std::uint8_t>(*event, "path");
    result.address.targetId = Whole<std::uint8_t>(*event, "target");
    result.address.lun = Whole<std::uint8_t>(*event, "lun");
    return result;
  }

 private:
  std::shared_ptr<ReplayOpticalDrives::State> state_;
  int id_;
};

}  // namespace

ReplayOpticalDrives::ReplayOpticalDrives(const std::filesystem::path& file)
    : state_(std::make_shared<State>()) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read the recording " + file.string());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    // Parsing without exceptions turns a malformed line into a discarded value, which is not an
    // object, so it is reported with its 1-based line number. Blank lines are skipped but still
    // counted.
    Event event = Event::parse(line, nullptr, false);
    if (!event.is_object() || Text(event, "event").empty()) {
      throw std::runtime_error(file.string() + ", line " + std::to_string(number) +
                               ": not a recording event");
    }
    // Recording headers, one per appended run, are dropped so they never take part in matching.
    if (Text(event, "event") == "recording") continue;
    state_->events.push_back(std::move(event));
  }
}

ReplayOpticalDrives::~ReplayOpticalDrives() = default;

std::optional<std::vector<std::string>> ReplayOpticalDrives::logicalDriveRoots() const {
  std::lock_guard lock(state_->mutex);
  const Event* event =
      state_->take("roots", "logical drive list", [](const Event&) { return true; });
  // A divergence or an event with ok false gives no list. An ok event without a roots array gives
  // an empty list, and non-text entries are dropped.
  if (!event || !Flag(*event, "ok")) return std::nullopt;
  std::vector<std::string> roots;
  const auto it = event->find("roots");
  if (it == event->end() || !it->is_array()) return roots;
  for (const Event& root : *it) {
    if (root.is_string()) roots.push_back(root.get<std::string>());
  }
  return roots;
}

DriveType ReplayOpticalDrives::driveType(const std::string& root) const {
  std::lock_guard lock(state_->mutex);
  const Event* event = state_->take("type", "drive type of " + root,
                                    [&](const auto& e) { return Text(e, "root") == root; });
  // A divergence reads as NoRoot; otherwise the recorded whole number in 0..255 is cast as it
  // stands.
  if (!event) return DriveType::NoRoot;
  return static_cast<DriveType>(Whole<std::uint8_t>(*event, "type"));
}

OpenedDrive ReplayOpticalDrives::open(const std::string& root) {
  std::lock_guard lock(state_->mutex);
  const Event* event = state_->take("open", "open of " + root,
                                    [&](const auto& e) { return Text(e, "root") == root; });
  // A divergence reads as a file-not-found failure with no handle.
  if (!event) return {nullptr, kErrorFileNotFound};
  // Handle 0 marks an open that failed when recorded; its recorded error is returned.
  if (Number(*event, "handle") == 0) {
    return {nullptr, Whole<int>(*event, "error")};
  }
  // The replay numbers its handles by its own count of successful opens, which equals the recorded
  // numbers as long as the same opens succeed in the same order.
  return {std::make_unique<ReplayHandle>(state_, ++state_->handles), 0};
}

std::string ReplayOpticalDrives::divergence() const {
  std::lock_guard lock(state_->mutex);
  return state_->divergence;
}

std::size_t ReplayOpticalDrives::remaining() const {
  std::lock_guard lock(state_->mutex);
  // next never passes the event count, so this cannot underflow. After a divergence, the
  // mismatched event is still counted.
  return state_->events.size() - state_->next;
}

}  // namespace zelkor::platform
