// Records made from fuzz input, and the check that storing a text field with what was read
// from it changes nothing but a length byte beyond the field.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "support/check.h"

namespace brdshufl::fuzz {

// The record made of the first bytes of `input`, zeros after them.
template <typename Record>
Record RecordFrom(std::span<const uint8_t> input) {
  Record record;
  std::memcpy(record.Bytes.data(), input.data(), std::min(input.size(), record.Bytes.size()));
  return record;
}

// `after` is `before` with the text field of `capacity` characters at `offset` stored again
// with what was read from it: only a length byte beyond the capacity may differ, and it is then
// the capacity.
template <typename Record>
void CheckTextRestored(const Record& before, const Record& after, size_t offset, size_t capacity) {
  for (size_t i = 0; i < before.Bytes.size(); ++i) {
    if (i == offset && before.Bytes[i] > capacity) {
      FUZZ_CHECK(after.Bytes[i] == capacity);
    } else {
      FUZZ_CHECK(after.Bytes[i] == before.Bytes[i]);
    }
  }
}

}  // namespace brdshufl::fuzz
