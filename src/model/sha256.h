// SHA-256 as lowercase hex: fingerprints of written files and of the
// compositions they came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessello {

// A hash fed in pieces, for files too large to hold whole.
class Sha256 {
 public:
  // portable: the plain rounds even where the processor has SHA instructions.
  explicit Sha256(bool portable = false);
  void Add(std::string_view bytes);
  // Ends the hash: call once, after the last Add.
  std::string Hex();

 private:
  std::array<std::uint32_t, 8> h_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::uint8_t block_[64] = {};
  std::size_t pending_ = 0;
  std::uint64_t length_ = 0;
  bool portable_ = false;
};

// Uses the processor's SHA instructions where it has them.
std::string Sha256Hex(std::string_view bytes);
// The plain rounds on every processor: the reference the fast path is checked against.
std::string Sha256HexPortable(std::string_view bytes);
inline std::string Sha256Hex(const std::vector<std::uint8_t>& bytes) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace tessello
