/*
 * Plays the drive's side of the handshake. table() hands out the fixed table, and challenge()
 * fills a buffer from a linear congruential generator and remembers its two selector bytes.
 * answer() checks a reply against expectedAnswer() for those bytes. Each remembered challenge is
 * used up by the first answer that reaches the comparison, so every answer() needs its own
 * challenge() before it.
 */
#include "sim/drive/handshake_responder.h"

#include <algorithm>

#include "atapi/drive_protocol.h"

namespace zelkor::sim {

namespace protocol = atapi::protocol;

HandshakeResponder::HandshakeResponder(const std::array<std::uint16_t, 6>& table,
                                       std::uint32_t seed)
    : table_(table), random_(seed | 1u) {}

std::size_t HandshakeResponder::table(std::span<std::uint8_t> out) const {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  // Values go out as big-endian pairs, so 0x1234 becomes 12 34. An out shorter than 12 bytes gets
  // only the whole pairs that fit, yet its full size is returned.
  for (std::size_t i = 0; i < table_.size() && 2 * i + 1 < out.size(); ++i) {
    out[2 * i] = std::uint8_t(table_[i] >> 8);
    out[2 * i + 1] = std::uint8_t(table_[i]);
  }
  return out.size();
}

std::size_t HandshakeResponder::challenge(std::span<std::uint8_t> out) {
  for (std::uint8_t& b : out) {
    random_ = random_ * 1103515245u + 12345u;
    b = std::uint8_t(random_ >> 16);
  }
  const std::size_t at = protocol::kChallengeSelectorOffset;
  if (out.size() > at + 1) challenge_ = std::array<std::uint8_t, 2>{out[at], out[at + 1]};
  return out.size();
}

std::array<std::uint8_t, 2> HandshakeResponder::expectedAnswer(std::uint8_t first,
                                                               std::uint8_t second) const {
  // The firmware's fold: four steps over the table's first five values, each chosen by a
  // nibble of the masked challenge bytes.
  std::uint32_t value[5];
  // Zero entries count as 1, as does a zero step result below, so no step divides by zero; entry 5
  // is unused.
  for (int i = 0; i < 5; ++i) value[i] = table_[std::size_t(i)] ? table_[std::size_t(i)] : 1;
  const std::uint8_t a = first ^ protocol::kHandshakeMasks[0];
  const std::uint8_t b = second ^ protocol::kHandshakeMasks[1];
  const int operation[4] = {a >> 4, a & 15, b >> 4, b & 15};
  for (int i = 0; i < 4; ++i) {
    std::uint32_t next = 0;
    switch (operation[i] % 4) {
      case 0:
        next = value[i] + value[i + 1];
        break;
      case 1:
        // Adding 0x10000 keeps a negative difference inside 16 bits: 3 and 5 give 0xFFFE, while 5
        // and 3 give 0x10002, which is masked to 2.
        next = value[i] + 0x10000u - value[i + 1];
        break;
      case 2:
        next = value[i] * value[i + 1];
        break;
      default:
        next = value[i] / value[i + 1];
        break;
    }
    next &= 0xFFFF;
    value[i + 1] = next ? next : 1;
  }
  return {std::uint8_t((value[4] >> 8) ^ protocol::kHandshakeMasks[2]),
          std::uint8_t((value[4] & 0xFF) ^ protocol::kHandshakeMasks[3])};
}

Reply HandshakeResponder::answer(std::span<const std::uint8_t> data) {
  const std::size_t at = protocol::kAnswerOffset;
  if (!challenge_ || data.size() <= at + 1) {
    ++rejected_;
    return Reply::Fail(sense::kSequenceError);
  }
  const auto expected = expectedAnswer((*challenge_)[0], (*challenge_)[1]);
  challenge_.reset();
  if (data[at] != expected[0] || data[at + 1] != expected[1]) {
    ++rejected_;
    return Reply::Fail(sense::kInvalidFieldInParameters);
  }
  ++accepted_;
  return Reply::Good(static_cast<std::uint32_t>(data.size()));
}

}  // namespace zelkor::sim
