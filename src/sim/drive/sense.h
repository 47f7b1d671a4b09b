#pragma once
// Sense codes the simulated drive answers with, and the reply of one command handler.
#include <cstdint>

namespace zelkor::sim {

struct Sense {
  std::uint8_t key = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bool good() const { return key == 0 && asc == 0; }
  bool operator==(const Sense&) const = default;
};

namespace sense {
inline constexpr Sense kNone{};
inline constexpr Sense kBecomingReady{0x02, 0x04, 0x01};
inline constexpr Sense kNoMediumTrayClosed{0x02, 0x3A, 0x01};
inline constexpr Sense kNoMediumTrayOpen{0x02, 0x3A, 0x02};
inline constexpr Sense kPowerOn{0x06, 0x29, 0x00};
inline constexpr Sense kMediumChanged{0x06, 0x28, 0x00};
inline constexpr Sense kInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr Sense kInvalidFieldInCdb{0x05, 0x24, 0x00};
inline constexpr Sense kOutOfRange{0x05, 0x21, 0x00};
inline constexpr Sense kInvalidFieldInParameters{0x05, 0x26, 0x00};
inline constexpr Sense kSequenceError{0x05, 0x2C, 0x00};
inline constexpr Sense kRemovalPrevented{0x05, 0x53, 0x02};
inline constexpr Sense kLoadFailed{0x02, 0x53, 0x00};  // not ready: media load mechanism failed
inline constexpr Sense kInjectedFailure{0x0B, 0x00, 0x00};  // aborted command
inline constexpr Sense kWriteError{0x03, 0x0C, 0x00};       // medium error: write error
}  // namespace sense

struct Reply {
  Sense sense;
  std::uint32_t transferred = 0;  // data-in bytes delivered or data-out bytes taken
  static Reply Good(std::uint32_t transferred = 0) { return {sense::kNone, transferred}; }
  static Reply Fail(Sense failure) { return {failure, 0}; }
};

}  // namespace zelkor::sim
