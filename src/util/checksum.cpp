/*
 * Computes XXH64 with seed 0 over bytes that arrive in pieces of any size. Add feeds whole 32-byte
 * stripes to the four lanes and holds the remainder, under 32 bytes, for the next call. Value
 * folds lanes, length and held bytes into a local word, so more bytes may be added after it. A
 * changed constant, rotation or step order would change the checksums.
 */
#include "util/checksum.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brdshufl::util {
namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

// `bits` must be 1 to 63: for 0 the right shift would be by 64, which is undefined.
constexpr uint64_t RotateLeft(uint64_t value, int bits) {
  return (value << bits) | (value >> (64 - bits));
}

// Eight bytes as one little-endian word, in a single load.
uint64_t Load64(const uint8_t* bytes) {
  uint64_t value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
  return value;
}

uint64_t Load32(const uint8_t* bytes) {
  return uint64_t{bytes[0]} | uint64_t{bytes[1]} << 8 | uint64_t{bytes[2]} << 16 |
         uint64_t{bytes[3]} << 24;
}

constexpr uint64_t Round(uint64_t lane, uint64_t word) {
  return RotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

constexpr uint64_t Merge(uint64_t sum, uint64_t lane) {
  return (sum ^ Round(0, lane)) * kPrime1 + kPrime4;
}

}  // namespace

Checksum::Checksum() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0ull - kPrime1} {}

void Checksum::AddStripe(const uint8_t* stripe) {
  for (size_t lane = 0; lane < lanes_.size(); ++lane) {
    lanes_[lane] = Round(lanes_[lane], Load64(stripe + 8 * lane));
  }
}

void Checksum::Add(std::span<const uint8_t> bytes) {
  total_ += bytes.size();
  if (held_count_ > 0) {
    // With 20 bytes held and 50 arriving, 12 complete the held stripe; the other 38 give one more
    // stripe and 6 bytes to hold.
    const size_t taken = std::min(kStripe - held_count_, bytes.size());
    std::copy_n(bytes.begin(), taken, held_.begin() + static_cast<std::ptrdiff_t>(held_count_));
    held_count_ += taken;
    bytes = bytes.subspan(taken);
    // All of `bytes` is used up here; going on would set held_count_ to 0 and lose the held bytes.
    if (held_count_ < kStripe) return;
    AddStripe(held_.data());
    held_count_ = 0;
  }
  // The lanes stay in registers over a long run of stripes: stored in the object, the compiler
  // must write them back after every stripe, as the bytes may alias them.
  uint64_t lane0 = lanes_[0];
  uint64_t lane1 = lanes_[1];
  uint64_t lane2 = lanes_[2];
  uint64_t lane3 = lanes_[3];
  const uint8_t* stripe = bytes.data();
  const uint8_t* const last = stripe + (bytes.size() / kStripe) * kStripe;
  for (; stripe != last; stripe += kStripe) {
    lane0 = Round(lane0, Load64(stripe));
    lane1 = Round(lane1, Load64(stripe + 8));
    lane2 = Round(lane2, Load64(stripe + 16));
    lane3 = Round(lane3, Load64(stripe + 24));
  }
  lanes_ = {lane0, lane1, lane2, lane3};
  bytes = bytes.subspan(static_cast<size_t>(last - bytes.data()));
  std::copy(bytes.begin(), bytes.end(), held_.begin());
  held_count_ = bytes.size();
}

uint64_t Checksum::Value() const {
  uint64_t sum = 0;
  // Below 32 bytes no stripe has reached the lanes, so the sum starts from a constant instead.
  if (total_ >= kStripe) {
    sum = RotateLeft(lanes_[0], 1) + RotateLeft(lanes_[1], 7) + RotateLeft(lanes_[2], 12) +
          RotateLeft(lanes_[3], 18);
    for (const uint64_t lane : lanes_) sum = Merge(sum, lane);
  } else {
    sum = kPrime5;
  }
  sum += total_;
  const uint8_t* rest = held_.data();
  size_t left = held_count_;
  // The held bytes go in as words of 8, then at most one of 4, then singly: 15 bytes are taken as
  // 8, 4 and three single ones.
  for (; left >= 8; left -= 8, rest += 8) {
    sum = RotateLeft(sum ^ Round(0, Load64(rest)), 27) * kPrime1 + kPrime4;
  }
  if (left >= 4) {
    sum = RotateLeft(sum ^ (Load32(rest) * kPrime1), 23) * kPrime2 + kPrime3;
    left -= 4;
    rest += 4;
  }
  for (; left > 0; --left, ++rest) sum = RotateLeft(sum ^ (*rest * kPrime5), 11) * kPrime1;
  sum ^= sum >> 33;
  sum *= kPrime2;
  sum ^= sum >> 29;
  sum *= kPrime3;
  sum ^= sum >> 32;
  return sum;
}

}  // namespace brdshufl::util
