/*
 * Sorts each command block into a kind name and decides, from the machine file's faults, what
 * happens to each command and each read. CommandKind maps the opcode, and for some opcodes a later
 * byte, to a name. beforeCommand counts every command and each fault's matching sends, then picks
 * at most one action, taking faults in list order. afterRead flips bytes of finished reads for
 * WrongByte faults. The counters live in the injector and keep growing across calls, so the counts
 * run over all of a drive's commands and reads.
 */
#include "sim/drive/drive_faults.h"

namespace zelkor::sim {

std::string_view CommandKind(std::span<const std::uint8_t> cdb) {
  // Bytes past the end of a short block read as 0. A one-byte block {0xDF} therefore has at(1) and
  // at(2) both 0, matches none of the DF branches and comes out as "vendor".
  auto at = [&](std::size_t i) -> std::uint8_t { return i < cdb.size() ? cdb[i] : 0; };
  switch (at(0)) {
    case 0x00:
      return "test_unit_ready";
    case 0x03:
      return "request_sense";
    case 0x12:
      return "inquiry";
    case 0x1B:
      return "start_stop_unit";
    case 0x3B:
      // WRITE BUFFER is told apart by byte 9: 0x80 or 0xA0 there gives "program", any other value
      // gives "write_buffer".
      return at(9) == 0x80 || at(9) == 0xA0 ? "program" : "write_buffer";
    case 0x3C:
      return "read_buffer";
    case 0x4A:
      return "get_event_status";
    case 0x51:
      return "read_disc_info";
    case 0x5B:
      return "close_session";
    case 0xF0:
      return "unlock_image_load";
    case 0xF2:
      if (at(1) == 0x01) return "download_enter";
      if (at(1) == 0x03) return "download_block";
      if (at(1) == 0x04) return "download_program";
      return "vendor";
    case 0xF3:
      return "read_ext_revision";
    case 0xFA:
      return "load_image_chunk";
    case 0xDF:
      if (at(1) == 0x11) return at(2) == 0x01 ? "read_flash_map" : "read_flash_id";
      if (at(1) == 0x83) return "read_flash";
      if (at(1) == 0x89) return "read_handshake_table";
      // When bytes 1 and 2 are 00 0A, byte 3 alone separates the two: 0x01 gives "send_answer",
      // anything else "read_challenge".
      if (at(1) == 0x00 && at(2) == 0x0A) return at(3) == 0x01 ? "send_answer" : "read_challenge";
      return "vendor";
    default:
      return "other";
  }
}

// A fault's command is compared as text with what CommandKind returns. A name that CommandKind
// never produces, other than "any", never matches a send.
const std::vector<std::string_view>& CommandKindNames() {
  static const std::vector<std::string_view> names{"any",
                                                   "test_unit_ready",
                                                   "request_sense",
                                                   "inquiry",
                                                   "start_stop_unit",
                                                   "program",
                                                   "write_buffer",
                                                   "read_buffer",
                                                   "get_event_status",
                                                   "read_disc_info",
                                                   "close_session",
                                                   "unlock_image_load",
                                                   "download_enter",
                                                   "download_block",
                                                   "download_program",
                                                   "read_ext_revision",
                                                   "load_image_chunk",
                                                   "read_flash_map",
                                                   "read_flash_id",
                                                   "read_flash",
                                                   "read_handshake_table",
                                                   "send_answer",
                                                   "read_challenge",
                                                   "vendor",
                                                   "other"};
  return names;
}

// List order is kept: when several faults match one send, the first in the list chooses the
// action.
FaultInjector::FaultInjector(const std::vector<FaultConfig>& faults) {
  for (const FaultConfig& fault : faults) faults_.push_back({fault, 0});
}

FaultDecision FaultInjector::beforeCommand(std::span<const std::uint8_t> cdb) {
  // commands_ counts every send, whether or not any fault matches, and is 1 for the first. With
  // StopAnswering after=1, command 1 passes (1 > 1 is false), and command 2 and every later one
  // get Dead.
  ++commands_;
  const std::string_view kind = CommandKind(cdb);
  FaultDecision decision;
  for (Active& fault : faults_) {
    const FaultConfig& config = fault.config;
    switch (config.kind) {
      case FaultKind::StopAnswering:
        if (commands_ > config.after) decision.action = FaultDecision::Action::Dead;
        break;
      case FaultKind::FailCommand:
      case FaultKind::HostError:
        // A send of another kind is not counted for this fault.
        if (config.command != "any" && config.command != kind) break;
        // seen grows on every matching send, even when an earlier fault already chose. A shadowed
        // fault therefore still uses up its sends. With times=2, sends 1 and 2 (seen 0 and 1) fail
        // and send 3 passes. With times=0, no send fails.
        if (fault.seen++ < config.times && decision.action == FaultDecision::Action::None) {
          decision.action = config.kind == FaultKind::HostError ? FaultDecision::Action::HostError
                                                                : FaultDecision::Action::Fail;
        }
        break;
      case FaultKind::Hang:
        if (config.command != "any" && config.command != kind) break;
        ++fault.seen;
        // With after=3 and times=2, seen takes the values 1, 2, 3, 4, 5; sends 3 and 4 hang (3 and
        // 4 are under 5), and send 5 does not. With times=0, every matching send from the third on
        // hangs.
        if (fault.seen >= config.after &&
            (config.times == 0 || fault.seen < config.after + config.times) &&
            decision.action == FaultDecision::Action::None) {
          decision.action = FaultDecision::Action::Hang;
          decision.seconds = config.seconds;
          decision.answersLate = config.answersLate;
        }
        break;
      case FaultKind::WrongByte:
      case FaultKind::PowerCut:  // the drive's power, not a command's fate
        break;
    }
    // StopAnswering sets Dead unconditionally, so it overrides a Fail or Hang picked earlier.
    // Stopping the scan here means later faults do not count this send.
    if (decision.action == FaultDecision::Action::Dead) break;
  }
  return decision;
}

void FaultInjector::afterRead(ReadSource source, std::uint64_t start,
                              std::span<std::uint8_t> data) {
  for (Active& fault : faults_) {
    const FaultConfig& config = fault.config;
    // Only WrongByte faults on the same source count here. A fault on Flash leaves buffer reads
    // untouched.
    if (config.kind != FaultKind::WrongByte || config.source != source) continue;
    if (config.position < start || config.position >= start + data.size()) continue;
    // A times of 0 or less changes every read that covers the position. seen counts only reads
    // that covered it.
    if (config.times > 0 && fault.seen >= config.times) continue;
    ++fault.seen;
    // For position 0x1005 and a read starting at 0x1000 of 16 bytes, data[5] is XORed with the
    // mask.
    data[config.position - start] ^= config.xorMask;
  }
}

}  // namespace zelkor::sim
