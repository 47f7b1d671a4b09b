#pragma once
// The flash-chip profiles, back to back in table order (each shared profile once). A build
// carries either the store generated from the identity table or a real store file of the same
// layout (the CMake option ZELKOR_PROFILE_STORE).
#include <cstdint>
#include <span>

namespace zelkor::atapi {

std::span<const std::uint8_t> ProfileStore();
// True when the store was generated at build time rather than taken from a store file.
bool ProfileStoreGenerated();

}  // namespace zelkor::atapi
