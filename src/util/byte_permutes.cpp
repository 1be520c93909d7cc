#include "util/byte_permutes.h"

#ifdef BRDSHUFL_BYTE_PERMUTES

#include <immintrin.h>

#include <cassert>

namespace brdshufl::util {

BytePermutes::BytePermutes(std::span<const uint16_t> source) : size_(source.size()) {
  assert(size_ > 0 && size_ <= kMaxSize);
  vectors_ = (size_ + kVector - 1) / kVector;
  const size_t tail = size_ - (vectors_ - 1) * kVector;
  last_in_ = tail == kVector ? ~uint64_t{0} : (uint64_t{1} << tail) - 1;
  const size_t halves = (vectors_ + 1) / 2;
  steps_.resize(vectors_ * halves);
  for (size_t byte = 0; byte < size_; ++byte) {
    const uint16_t from = source[byte];
    assert(from == kNoSource || from < size_);
    if (from == kNoSource) continue;
    Step& step = steps_[byte / kVector * halves + from / kHalf];
    step.Mask |= uint64_t{1} << (byte % kVector);
    step.Index[byte % kVector] = static_cast<uint8_t>(from % kHalf);
  }
}

// The record's vectors are loaded once (the last one only as far as the record goes, the one
// after it, of a half that has only one, as 0); each vector of the new record ORs the permutes
// of the halves it takes bytes from. A step's mask is the same for every record, so its branch
// is always foreseen.
template <size_t Vectors>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void BytePermutes::ConvertVectors(
    const uint8_t* from, uint8_t* to, size_t records) const {
  constexpr size_t kHalves = (Vectors + 1) / 2;
  const Step* const steps = steps_.data();
  for (size_t record = 0; record < records; ++record, from += size_, to += size_) {
    __m512i read[2 * kHalves];
    for (size_t v = 0; v + 1 < Vectors; ++v) read[v] = _mm512_loadu_si512(from + v * kVector);
    read[Vectors - 1] = _mm512_maskz_loadu_epi8(last_in_, from + (Vectors - 1) * kVector);
    if constexpr (Vectors % 2 != 0) read[Vectors] = _mm512_setzero_si512();
    for (size_t v = 0; v < Vectors; ++v) {
      __m512i moved = _mm512_setzero_si512();
      for (size_t half = 0; half < kHalves; ++half) {
        const Step& step = steps[v * kHalves + half];
        if (step.Mask == 0) continue;
        const __m512i index = _mm512_loadu_si512(step.Index.data());
        moved = _mm512_or_si512(moved, _mm512_maskz_permutex2var_epi8(step.Mask, read[2 * half],
                                                                      index, read[2 * half + 1]));
      }
      if (v + 1 < Vectors) {
        _mm512_storeu_si512(to + v * kVector, moved);
      } else {
        _mm512_mask_storeu_epi8(to + v * kVector, last_in_, moved);
      }
    }
  }
}

void BytePermutes::Convert(const uint8_t* from, uint8_t* to, size_t records) const {
  static_assert(kMaxSize == 8 * kVector);
  switch (vectors_) {
    case 1:
      return ConvertVectors<1>(from, to, records);
    case 2:
      return ConvertVectors<2>(from, to, records);
    case 3:
      return ConvertVectors<3>(from, to, records);
    case 4:
      return ConvertVectors<4>(from, to, records);
    case 5:
      return ConvertVectors<5>(from, to, records);
    case 6:
      return ConvertVectors<6>(from, to, records);
    case 7:
      return ConvertVectors<7>(from, to, records);
    default:
      return ConvertVectors<8>(from, to, records);
  }
}

}  // namespace brdshufl::util

#endif
