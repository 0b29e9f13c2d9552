/*
 * Computes SHA-256 digests fed in pieces and finished as lowercase hex. Sha256 keeps the running
 * state, a partly filled 64-byte block and the total byte count. Add fills and compresses whole
 * blocks, and Hex pads the remainder and compresses the last one or two blocks. Every compression
 * passes through CompressBlocks. It uses the processor's SHA instructions, detected once per
 * process, unless the hash was built portable, and the portable rounds otherwise.
 */
#include "model/sha256.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TESSELLO_SHA_NI 1
#endif

namespace tessello {
namespace {

constexpr std::array<std::uint32_t, 64> RoundConstants = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// Valid for shift amounts 1 to 31; the callers here use 2 to 25.
std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads the block as sixteen big-endian words and extends them to the 64-word schedule. It then
// runs 64 rounds on copies of the state and adds the results back into h.
void Compress(std::array<std::uint32_t, 8>& h, const std::uint8_t* block) {
  std::array<std::uint32_t, 64> w{};
  for (int i = 0; i < 16; ++i) {
    w[i] = std::uint32_t{block[4 * i]} << 24 | std::uint32_t{block[4 * i + 1]} << 16 |
           std::uint32_t{block[4 * i + 2]} << 8 | std::uint32_t{block[4 * i + 3]};
  }
  for (int i = 16; i < 64; ++i) {
    const std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  auto [a, b, c, d, e, f, g, hh] = h;
  for (int i = 0; i < 64; ++i) {
    const std::uint32_t t1 = hh + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + RoundConstants[i] + w[i];
    const std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a; h[1] += b; h[2] += c; h[3] += d;
  h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
}

#ifdef TESSELLO_SHA_NI
// The processor's SHA instructions: a batch hashes every piece it writes,
// and the portable rounds cost about as much as a fifth of composing one.
__attribute__((target("sha,sse4.1,ssse3"))) void CompressBlocksShaNi(std::array<std::uint32_t, 8>& h,
                                                                       const std::uint8_t* data,
                                                                       std::size_t blocks) {
  // Reverses the bytes inside each 32-bit lane, turning the block's big-endian words into native
  // order.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions hold the state as two vectors, ABEF and CDGH. These shuffles build them from
  // h, and the shuffles after the loop undo them.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[0])), 0xB1);  // CDAB
  __m128i state1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&h[4])), 0x1B);  // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);    // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);         // CDGH
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abefSaved = state0, cdghSaved = state1;
    __m128i message[4];
    for (int i = 0; i < 4; ++i)
      message[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i)), byteSwap);
    // Each pass runs four rounds as two double-round instructions on four schedule words. The four
    // message vectors form a ring in which msg1 and msg2 build the following words, but only in
    // passes whose words are still needed before round 64.
    for (int g = 0; g < 16; ++g) {
      const __m128i current = message[g % 4];
      __m128i sum = _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(&RoundConstants[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, sum);
      if (g >= 3 && g <= 14) {
        __m128i& next = message[(g + 1) % 4];
        next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(g + 3) % 4], 4));
        next = _mm_sha256msg2_epu32(next, current);
      }
      sum = _mm_shuffle_epi32(sum, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, sum);
      if (g >= 1 && g <= 12) message[(g + 3) % 4] = _mm_sha256msg1_epu32(message[(g + 3) % 4], current);
    }
    state0 = _mm_add_epi32(state0, abefSaved);
    state1 = _mm_add_epi32(state1, cdghSaved);
  }
  tmp = _mm_shuffle_epi32(state0, 0x1B);           // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);        // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);     // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);        // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&h[4]), state1);
}

bool HasShaNi() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 19)) || !(c & (1u << 9))) return false;  // SSE4.1, SSSE3
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 29)) != 0;
}
#endif

void CompressBlocks(std::array<std::uint32_t, 8>& h, const std::uint8_t* data, std::size_t blocks,
                    [[maybe_unused]] bool portable) {
#ifdef TESSELLO_SHA_NI
  // Detected once, at the first call, then reused for every later hash.
  static const bool shaNi = HasShaNi();
  if (shaNi && !portable) {
    CompressBlocksShaNi(h, data, blocks);
    return;
  }
#endif
  for (std::size_t i = 0; i < blocks; ++i) Compress(h, data + 64 * i);
}

}  // namespace

Sha256::Sha256(bool portable) : portable_(portable) {}

void Sha256::Add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t size = bytes.size();
  length_ += size;
  // Input first completes a partly filled block; if it still falls short, the bytes just wait in
  // block_.
  if (pending_ > 0) {
    const std::size_t take = std::min(size, sizeof block_ - pending_);
    std::memcpy(block_ + pending_, data, take);
    pending_ += take;
    data += take;
    size -= take;
    if (pending_ < sizeof block_) return;
    CompressBlocks(h_, block_, 1, portable_);
    pending_ = 0;
  }
  // Whole blocks are hashed straight from the input, and only a tail under 64 bytes is copied. For
  // example, with 12 bytes pending and 120 added, 52 fill the block, 68 remain, one more block is
  // hashed and 4 bytes stay pending.
  const std::size_t whole = size / 64;
  CompressBlocks(h_, data, whole, portable_);
  pending_ = size - 64 * whole;
  if (pending_ > 0) std::memcpy(block_, data + 64 * whole, pending_);
}

std::string Sha256::Hex() {
  // The padding needs one or two blocks.
  std::uint8_t tail[128] = {};
  std::memcpy(tail, block_, pending_);
  tail[pending_] = 0x80;
  // The 0x80 marker and an 8-byte length must fit after the data. With 55 bytes pending,
  // everything fits in one block; with 56, a second block is needed.
  const std::size_t tailSize = pending_ < 56 ? 64 : 128;
  // The message length in bits, stored big-endian in the last eight bytes of the tail.
  const std::uint64_t bits = length_ * 8;
  for (int i = 0; i < 8; ++i) tail[tailSize - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
  CompressBlocks(h_, tail, tailSize / 64, portable_);
  std::string hex;
  char digits[9];
  // Eight words of eight hex digits each give the 64-character digest.
  for (std::uint32_t word : h_) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 hash;
  hash.Add(bytes);
  return hash.Hex();
}

std::string Sha256HexPortable(std::string_view bytes) {
  Sha256 hash(/*portable=*/true);
  hash.Add(bytes);
  return hash.Hex();
}

}  // namespace tessello
