// The one generator behind every random choice of a composition.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tessello {

class SeededGenerator {
 public:
  // The same value always restarts the same sequence of draws.
  void Reseed(float x) {
    const double root = std::sqrt(std::fabs(static_cast<double>(x)));
    state_ = std::bit_cast<std::uint64_t>(root);
  }

  // A value at least 0 and below 1, with 24 bits of resolution.
  float Draw() { return static_cast<float>(DrawBits()) * 0x1p-24f; }
  // The same draw as its 24 bits: Draw() < p exactly when DrawBits() < Below(p).
  std::uint32_t DrawBits() { return static_cast<std::uint32_t>(Next() >> 40); }
  static constexpr std::uint32_t Below(float p) {
    const double scaled = static_cast<double>(p) * 0x1p24;  // exact
    const auto whole = static_cast<std::uint32_t>(scaled);
    return whole < scaled ? whole + 1 : whole;
  }

  // The bits the next draw gives, without drawing it, and Skip to take
  // it: for a draw made only on a condition, without a branch on it.
  std::uint32_t PeekBits() const { return static_cast<std::uint32_t>(Mix(state_ + Step) >> 40); }
  // A mask, not a select: compilers turn a select on a random bit back into a branch.
  void Skip(bool taken) { state_ += Step & (std::uint64_t{0} - static_cast<std::uint64_t>(taken)); }

  std::uint64_t state() const { return state_; }

 private:
  static constexpr std::uint64_t Step = 0x9E3779B97F4A7C15ULL;

  static std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t Next() {
    state_ += Step;
    return Mix(state_);
  }

  std::uint64_t state_ = 0;
};

}  // namespace tessello
