// A fixed rearrangement of the bytes of records, done with the byte permutes of AVX-512 (VBMI):
// each 64-byte vector of a new record (of up to 512 bytes) is a permute of one or more 128-byte
// halves of the record as read, the bytes that take none cleared by the permutes' masks. Only
// x86-64 builds of GCC or Clang outside Windows have it (mingw-w64's GCC does not align the stack
// for 64-byte vectors), and only a processor with the instructions may run it: elsewhere
// BRDSHUFL_BYTE_PERMUTES is not defined, and the caller keeps its portable code.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#define BRDSHUFL_BYTE_PERMUTES 1

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brdshufl::util {

class BytePermutes {
 public:
  static constexpr uint16_t kNoSource = 0xFFFF;
  static constexpr size_t kMaxSize = 512;

  // Byte i of a new record is byte source[i] of the record as read, or 0 where source[i] is
  // kNoSource; the records have source.size() bytes (1 to kMaxSize), and every other entry of
  // `source` is below that.
  explicit BytePermutes(std::span<const uint16_t> source);

  // Writes `records` new records, one after the other from `to`, of as many records as read
  // from `from`; reads and writes no byte outside them. Only on a processor that runs AVX-512
  // F, BW and VBMI (host::ProcessorRunsAvx512Vbmi).
  void Convert(const uint8_t* from, uint8_t* to, size_t records) const;

 private:
  static constexpr size_t kVector = 64;
  static constexpr size_t kHalf = 2 * kVector;  // the bytes one permute takes its bytes from

  // The bytes of one vector of the new record that come from one half of the record as read:
  // which of them (Mask), and from where in the half (Index, by byte of the vector).
  struct Step {
    std::array<uint8_t, kVector> Index{};
    uint64_t Mask = 0;
  };

  // Convert for records of `Vectors` vectors, the last one maybe partial.
  template <size_t Vectors>
  void ConvertVectors(const uint8_t* from, uint8_t* to, size_t records) const;

  size_t size_ = 0;
  size_t vectors_ = 0;
  uint64_t last_in_ = 0;     // the bytes of a record's last vector that lie in it, as a mask
  std::vector<Step> steps_;  // by vector of the new record, then by half of the record as read
};

}  // namespace brdshufl::util

#endif
