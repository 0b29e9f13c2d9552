// SHA-256 of a byte string, as lowercase hex: compact fingerprints of written files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessello::testing {

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace tessello::testing
