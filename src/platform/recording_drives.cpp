#include "platform/recording_drives.h"

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/json_lines.h"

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

std::string HashText(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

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
  RecordingHandle(std::unique_ptr<DriveHandle> inner, int id, const Clock& clock,
                  std::shared_ptr<RecordingOpticalDrives::Sink> sink)
      : inner_(std::move(inner)), id_(id), clock_(&clock), sink_(std::move(sink)) {}

  ScsiOutcome execute(const ScsiCommand& command) override {
    const auto start = clock_->now();
    ScsiOutcome outcome = inner_->execute(command);
    const double seconds = std::chrono::duration<double>(clock_->now() - start).count();
    std::ostringstream line;
    line << "{\"event\":\"command\",\"handle\":" << id_ << ",\"cdb\":\""
         << json::Hex(command.cdbBytes()) << "\",\"dir\":\"" << DirectionName(command.direction)
         << "\",\"length\":" << command.data.size() << ",\"timeout\":" << command.timeoutSeconds
         << ",\"ok\":" << (outcome.transportOk ? "true" : "false")
         << ",\"status\":" << int(outcome.scsiStatus) << ",\"sense\":\""
         << json::Hex(std::span(outcome.sense).first(outcome.senseLength))
         << "\",\"transferred\":" << outcome.transferred << ",\"os_error\":" << outcome.osError
         << ",\"seconds\":" << seconds;
    const std::size_t moved = std::min<std::size_t>(outcome.transferred, command.data.size());
    if (command.direction == DataDirection::In) {
      line << ",\"data\":\"" << json::Hex(command.data.first(moved)) << "\"";
    } else if (command.direction == DataDirection::Out) {
      if (command.data.size() <= kRecordedWriteBytes) {
        line << ",\"data\":\"" << json::Hex(command.data) << "\"";
      } else {
        line << ",\"fnv1a64\":\"" << HashText(Fnv1a64(command.data)) << "\"";
      }
    }
    line << "}";
    sink_->write(line.str());
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    const auto answer = inner_->queryAddress();
    std::ostringstream line;
    line << "{\"event\":\"address\",\"handle\":" << id_ << ",\"answer\":\""
         << (!answer         ? "none"
             : answer->valid ? "valid"
                             : "empty")
         << "\"";
    if (answer) {
      line << ",\"port\":" << int(answer->address.portNumber)
           << ",\"path\":" << int(answer->address.pathId)
           << ",\"target\":" << int(answer->address.targetId)
           << ",\"lun\":" << int(answer->address.lun);
    }
    line << "}";
    sink_->write(line.str());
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
  sink_->out.open(file, std::ios::app);
  if (!sink_->out) throw std::runtime_error("cannot write the recording " + file.string());
  sink_->write("{\"event\":\"recording\",\"version\":1}");
}

RecordingOpticalDrives::~RecordingOpticalDrives() = default;

std::optional<std::vector<std::string>> RecordingOpticalDrives::logicalDriveRoots() const {
  const auto roots = inner_->logicalDriveRoots();
  std::string line = "{\"event\":\"roots\",\"ok\":";
  line += roots ? "true" : "false";
  line += ",\"roots\":[";
  if (roots) {
    for (std::size_t i = 0; i < roots->size(); ++i) {
      if (i) line += ',';
      line += json::Quote((*roots)[i]);
    }
  }
  line += "]}";
  sink_->write(line);
  return roots;
}

DriveType RecordingOpticalDrives::driveType(const std::string& root) const {
  const DriveType type = inner_->driveType(root);
  sink_->write("{\"event\":\"type\",\"root\":" + json::Quote(root) +
               ",\"type\":" + std::to_string(int(type)) + "}");
  return type;
}

OpenedDrive RecordingOpticalDrives::open(const std::string& root) {
  OpenedDrive opened = inner_->open(root);
  const int id = opened.handle ? ++handles_ : 0;
  sink_->write("{\"event\":\"open\",\"root\":" + json::Quote(root) + ",\"handle\":" +
               std::to_string(id) + ",\"error\":" + std::to_string(opened.osError) + "}");
  if (opened.handle) {
    opened.handle = std::make_unique<RecordingHandle>(std::move(opened.handle), id, *clock_, sink_);
  }
  return opened;
}

// ---------------------------------------------------------------------------------------------
// Replay

struct ReplayOpticalDrives::State {
  mutable std::mutex mutex;
  std::vector<json::Object> events;
  std::size_t next = 0;
  std::string divergence;
  int handles = 0;

  // The next event when it is of `kind` and `matches`; otherwise the divergence is noted.
  template <typename Match>
  const json::Object* take(std::string_view kind, const std::string& call, Match matches) {
    if (!divergence.empty()) return nullptr;
    if (next >= events.size()) {
      divergence = "call beyond the end of the recording: " + call;
      return nullptr;
    }
    const json::Object& event = events[next];
    if (json::GetString(event, "event") != kind || !matches(event)) {
      divergence = "event " + std::to_string(next + 1) + " of the recording is " +
                   json::GetString(event, "event") + ", the program made " + call;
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
    const std::string cdb = json::Hex(command.cdbBytes());
    const char* direction = DirectionName(command.direction);
    const std::string call = "command " + cdb + " " + direction + " " +
                             std::to_string(command.data.size()) + " on handle " +
                             std::to_string(id_);
    const json::Object* event = state_->take("command", call, [&](const json::Object& e) {
      return json::GetNumber(e, "handle") == id_ && json::GetString(e, "cdb") == cdb &&
             json::GetString(e, "dir") == direction &&
             json::GetNumber(e, "length") == double(command.data.size());
    });
    ScsiOutcome outcome;
    if (!event) return outcome;  // transport failure
    outcome.transportOk = json::GetBool(*event, "ok");
    outcome.scsiStatus = static_cast<std::uint8_t>(json::GetNumber(*event, "status"));
    outcome.osError = static_cast<int>(json::GetNumber(*event, "os_error"));
    if (auto sense = json::FromHex(json::GetString(*event, "sense"))) outcome.setSense(*sense);
    outcome.transferred = static_cast<std::uint32_t>(json::GetNumber(*event, "transferred"));
    if (command.direction == DataDirection::In) {
      if (auto data = json::FromHex(json::GetString(*event, "data"))) {
        const std::size_t n = std::min(data->size(), command.data.size());
        std::copy_n(data->begin(), n, command.data.begin());
      }
    }
    return outcome;
  }

  std::optional<AddressAnswer> queryAddress() override {
    std::lock_guard lock(state_->mutex);
    const json::Object* event =
        state_->take("address", "address query on handle " + std::to_string(id_),
                     [&](const json::Object& e) { return json::GetNumber(e, "handle") == id_; });
    if (!event) return std::nullopt;
    const std::string answer = json::GetString(*event, "answer");
    if (answer == "none") return std::nullopt;
    AddressAnswer result;
    result.valid = answer == "valid";
    result.address.portNumber = static_cast<std::uint8_t>(json::GetNumber(*event, "port"));
    result.address.pathId = static_cast<std::uint8_t>(json::GetNumber(*event, "path"));
    result.address.targetId = static_cast<std::uint8_t>(json::GetNumber(*event, "target"));
    result.address.lun = static_cast<std::uint8_t>(json::GetNumber(*event, "lun"));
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
    auto event = json::ParseLine(line);
    if (!event || json::GetString(*event, "event").empty()) {
      throw std::runtime_error(file.string() + ", line " + std::to_string(number) +
                               ": not a recording event");
    }
    if (json::GetString(*event, "event") == "recording") continue;
    state_->events.push_back(std::move(*event));
  }
}

ReplayOpticalDrives::~ReplayOpticalDrives() = default;

std::optional<std::vector<std::string>> ReplayOpticalDrives::logicalDriveRoots() const {
  std::lock_guard lock(state_->mutex);
  const json::Object* event =
      state_->take("roots", "logical drive list", [](const json::Object&) { return true; });
  if (!event || !json::GetBool(*event, "ok")) return std::nullopt;
  const auto it = event->find("roots");
  if (it == event->end()) return std::vector<std::string>{};
  if (const auto* roots = std::get_if<std::vector<std::string>>(&it->second)) return *roots;
  return std::vector<std::string>{};
}

DriveType ReplayOpticalDrives::driveType(const std::string& root) const {
  std::lock_guard lock(state_->mutex);
  const json::Object* event = state_->take("type", "drive type of " + root, [&](const auto& e) {
    return json::GetString(e, "root") == root;
  });
  if (!event) return DriveType::NoRoot;
  return static_cast<DriveType>(static_cast<int>(json::GetNumber(*event, "type")));
}

OpenedDrive ReplayOpticalDrives::open(const std::string& root) {
  std::lock_guard lock(state_->mutex);
  const json::Object* event = state_->take(
      "open", "open of " + root, [&](const auto& e) { return json::GetString(e, "root") == root; });
  if (!event) return {nullptr, kErrorFileNotFound};
  if (json::GetNumber(*event, "handle") == 0) {
    return {nullptr, static_cast<int>(json::GetNumber(*event, "error"))};
  }
  return {std::make_unique<ReplayHandle>(state_, ++state_->handles), 0};
}

std::string ReplayOpticalDrives::divergence() const {
  std::lock_guard lock(state_->mutex);
  return state_->divergence;
}

std::size_t ReplayOpticalDrives::remaining() const {
  std::lock_guard lock(state_->mutex);
  return state_->events.size() - state_->next;
}

}  // namespace zelkor::platform
