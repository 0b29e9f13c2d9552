#include "model/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace tessello {
namespace {

// The padding is where a block-at-a-time digest goes wrong: lengths on each
// side of 56 and 64 bytes, and several blocks.
TEST(Sha256, LengthsAroundTheBlockEdges) {
  const struct {
    std::size_t length;
    const char* digest;  // from an independent implementation
  } cases[] = {
      {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b"},
      {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27"},
      {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055"},
      {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241"},
      {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e"},
      {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e"},
      {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5"},
      {128, "d2742f1f4ac6bb7ca2b239ee18402ba8b3f9f8e652d2a72973c2b9ba11c08cf6"},
      {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371"},
  };
  for (const auto& c : cases) {
    std::string bytes(c.length, '\0');
    for (std::size_t i = 0; i < c.length; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
    EXPECT_EQ(Sha256Hex(bytes), c.digest) << c.length << " bytes";
    EXPECT_EQ(Sha256HexPortable(bytes), c.digest) << c.length << " bytes";
  }
}

// A file is hashed as it is read: the pieces straddle the blocks unevenly.
TEST(Sha256, PiecesGiveTheWholeDigest) {
  std::string bytes(1000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  for (std::size_t piece : {1u, 7u, 63u, 64u, 65u, 200u}) {
    Sha256 hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) hash.Add(std::string_view(bytes).substr(at, piece));
    EXPECT_EQ(hash.Hex(), "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371") << piece;
  }
}

}  // namespace
}  // namespace tessello
