#pragma once
// The drive's side of the after-flash handshake: it hands out its table and a fresh challenge
// and checks the answer the flashing tool sends back.
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "sim/drive/sense.h"

namespace zelkor::sim {

class HandshakeResponder {
 public:
  HandshakeResponder(const std::array<std::uint16_t, 6>& table, std::uint32_t seed);

  // Both fill `out` (128 bytes asked) and return the bytes written.
  std::size_t table(std::span<std::uint8_t> out) const;
  std::size_t challenge(std::span<std::uint8_t> out);
  Reply answer(std::span<const std::uint8_t> data);
  // A restart forgets the challenge.
  void reset() { challenge_.reset(); }

  int accepted() const { return accepted_; }
  int rejected() const { return rejected_; }
  // The two answer bytes the drive expects for a challenge with bytes 32 and 33 as given.
  std::array<std::uint8_t, 2> expectedAnswer(std::uint8_t first, std::uint8_t second) const;

 private:
  std::array<std::uint16_t, 6> table_;
  std::uint32_t random_;
  std::optional<std::array<std::uint8_t, 2>> challenge_;
  int accepted_ = 0;
  int rejected_ = 0;
};

}  // namespace zelkor::sim
