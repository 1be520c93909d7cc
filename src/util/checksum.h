// A 64-bit checksum of a file's bytes, computed piece by piece as the bytes pass, so that a
// file read or written in order gets its checksum without a pass of its own. Four lanes of
// multiply-and-rotate rounds over 32-byte stripes keep it near the speed of the copy itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace brdshufl::util {

class Checksum {
 public:
  Checksum();

  // Adds `bytes` after those added before.
  void Add(std::span<const uint8_t> bytes);
  void Add(std::string_view text) {
    Add(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // The checksum of every byte added so far.
  uint64_t Value() const;

 private:
  static constexpr size_t kStripe = 32;

  void AddStripe(const uint8_t* stripe);

  std::array<uint64_t, 4> lanes_;
  std::array<uint8_t, kStripe> held_{};  // the bytes of a stripe not yet complete
  size_t held_count_ = 0;
  uint64_t total_ = 0;
};

// The checksum of `text` as a whole.
inline uint64_t ChecksumOf(std::string_view text) {
  Checksum sum;
  sum.Add(text);
  return sum.Value();
}

}  // namespace brdshufl::util
