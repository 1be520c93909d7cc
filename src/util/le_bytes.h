// Little-endian integer and length-prefixed string fields inside fixed-size records.
//
// Records are held as raw bytes; these helpers decode and encode single fields by offset with
// shifts, never by casting structs. A field that would reach past the end of the buffer is a
// programming error (offsets are constants), caught by an assertion.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace brdshufl::util {

inline uint8_t GetU8(std::span<const uint8_t> bytes, size_t offset) {
  assert(offset < bytes.size());
  return bytes[offset];
}

inline void PutU8(std::span<uint8_t> bytes, size_t offset, uint8_t value) {
  assert(offset < bytes.size());
  bytes[offset] = value;
}

inline int16_t GetI16(std::span<const uint8_t> bytes, size_t offset) {
  assert(offset + 2 <= bytes.size());
  const auto raw = static_cast<uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  return static_cast<int16_t>(raw);
}

inline void PutI16(std::span<uint8_t> bytes, size_t offset, int16_t value) {
  assert(offset + 2 <= bytes.size());
  const auto raw = static_cast<uint16_t>(value);
  bytes[offset] = static_cast<uint8_t>(raw & 0xFF);
  bytes[offset + 1] = static_cast<uint8_t>(raw >> 8);
}

// The characters of the length-prefixed string whose length byte is at `offset` in a field of
// `capacity` characters. A length byte above the capacity (a damaged record) is taken as the
// capacity, so the result never reaches past the field.
inline std::string_view GetPascalString(std::span<const uint8_t> bytes, size_t offset,
                                        size_t capacity) {
  assert(offset + 1 + capacity <= bytes.size());
  size_t length = bytes[offset];
  if (length > capacity) length = capacity;
  return {reinterpret_cast<const char*>(bytes.data() + offset + 1), length};
}

// Stores `text` (cut to `capacity` characters) as a length-prefixed string at `offset`. Bytes of
// the field past the new length keep their values.
inline void PutPascalString(std::span<uint8_t> bytes, size_t offset, size_t capacity,
                            std::string_view text) {
  assert(offset + 1 + capacity <= bytes.size());
  if (text.size() > capacity) text = text.substr(0, capacity);
  bytes[offset] = static_cast<uint8_t>(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[offset + 1 + i] = static_cast<uint8_t>(text[i]);
  }
}

}  // namespace brdshufl::util
