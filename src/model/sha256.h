// SHA-256 as lowercase hex: fingerprints of written files and of the
// compositions they came from.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessello {

// Uses the processor's SHA instructions where it has them.
std::string Sha256Hex(std::string_view bytes);
// The plain rounds on every processor: the reference the fast path is checked against.
std::string Sha256HexPortable(std::string_view bytes);
inline std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tessello
