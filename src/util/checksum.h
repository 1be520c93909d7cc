// A 64-bit checksum of a file's bytes (FNV-1a), computed piece by piece as the bytes pass, so
// that a file read or written in order gets its checksum without a pass of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace brdshufl::util {

class Checksum {
 public:
  // Adds `bytes` after those added before.
  void Add(std::span<const uint8_t> bytes) {
    for (const uint8_t byte : bytes) value_ = (value_ ^ byte) * kPrime;
  }
  void Add(std::string_view text) {
    Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // The checksum of every byte added so far.
  uint64_t Value() const { return value_; }

 private:
  static constexpr uint64_t kOffset = 14695981039346656037ull;
  static constexpr uint64_t kPrime = 1099511628211ull;
  uint64_t value_ = kOffset;
};

// The checksum of `text` as a whole.
inline uint64_t ChecksumOf(std::string_view text) {
  Checksum sum;
  sum.Add(text);
  return sum.Value();
}

}  // namespace brdshufl::util
