// Reads a fuzz input as a sequence of choices. Plain C++, so the regression
// tests replay saved inputs through the same decoding under gcc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessello::fuzz {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  bool Bool() { return Byte() & 1; }

  // A value in [low, high], from as many bytes as the span needs.
  int IntInRange(int low, int high) {
    const std::uint32_t span = static_cast<std::uint32_t>(high - low);
    std::uint32_t value = 0;
    for (std::uint32_t left = span; left > 0; left >>= 8) value = value << 8 | Byte();
    return low + static_cast<int>(span == 0xFFFFFFFFu ? value : value % (span + 1));
  }

  // A length byte (below limit + 1), then that many bytes.
  std::string Text(int limit = 24) { return Bytes(Byte() % (limit + 1)); }
  std::string LongText(int limit) { return Bytes(IntInRange(0, limit)); }
  std::string Rest() { return Bytes(size_ - pos_); }

 private:
  std::string Bytes(std::size_t n) {
    n = n < size_ - pos_ ? n : size_ - pos_;
    std::string out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

}  // namespace tessello::fuzz
