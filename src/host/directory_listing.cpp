#include "host/directory_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <unordered_map>

#include "host/disk.h"

namespace brdshufl::host {
namespace {

// A change this close before a reading may share its timestamp with a later one. A file system
// whose times carry nanoseconds keeps them to a tick of the kernel's clock, well within the
// first margin; one whose times are whole seconds (FAT keeps two) needs the second.
constexpr int64_t kFineTimeMarginNanoseconds = 100'000'000;
constexpr int64_t kCoarseTimeMarginNanoseconds = 3'000'000'000;

// Listings kept at most; more are dropped all together (a run uses a handful of directories).
constexpr size_t kMaxListings = 64;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// What tells whether a directory changed.
struct Stamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;
  int64_t changed_seconds = 0;
  int64_t changed_nanoseconds = 0;
  uint64_t size = 0;

  bool operator==(const Stamp& other) const = default;
};

Stamp StampOf(const native::Status& info) {
  return {info.device,        info.inode,
          info.mtime_seconds, info.mtime_nanoseconds,
          info.ctime_seconds, info.ctime_nanoseconds,
          info.size};
}

int64_t Nanoseconds(int64_t seconds, int64_t nanoseconds) {
  return seconds * 1'000'000'000 + nanoseconds;
}

// Whether a listing read now of a directory stamped `stamp` stays good while the stamp does: no
// later change can have kept the same times.
bool SafelyAfterLastChange(const Stamp& stamp) {
  int64_t now_seconds = 0;
  int64_t now_nanoseconds = 0;
  native::WallClock(now_seconds, now_nanoseconds);
  const int64_t last_change =
      std::max(Nanoseconds(stamp.modified_seconds, stamp.modified_nanoseconds),
               Nanoseconds(stamp.changed_seconds, stamp.changed_nanoseconds));
  const bool fine = stamp.modified_nanoseconds != 0 || stamp.changed_nanoseconds != 0;
  return Nanoseconds(now_seconds, now_nanoseconds) - last_change >
         (fine ? kFineTimeMarginNanoseconds : kCoarseTimeMarginNanoseconds);
}

struct Listing {
  Stamp stamp;
  bool reusable = false;
  std::unordered_multimap<std::string, std::string> by_lowered_name;
};

std::unordered_map<std::string, Listing> g_listings;

// Reads the names of `dir`; false with `error` set when it cannot be read.
bool ReadListing(const std::string& dir, Listing& listing, int& error) {
  std::vector<std::string> names;
  error = native::ListDirectory(dir, names);
  if (error != 0) return false;
  listing.by_lowered_name.clear();
  for (std::string& name : names) listing.by_lowered_name.emplace(Lowered(name), std::move(name));
  return true;
}

void Remove(Listing& listing, const std::string& name) {
  const auto [first, last] = listing.by_lowered_name.equal_range(Lowered(name));
  for (auto it = first; it != last; ++it) {
    if (it->second == name) {
      listing.by_lowered_name.erase(it);
      return;
    }
  }
}

void Add(Listing& listing, const std::string& name) {
  Remove(listing, name);
  listing.by_lowered_name.emplace(Lowered(name), name);
}

// Applies the run's own change of the entry `path` to the kept names of its directory, then takes
// the directory's stamp after it, which the names now follow however soon after a change they
// were read; the names are dropped when the stamp cannot be told.
void FollowOwnChange(const std::string& path, bool added) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string dir = ParentOf(path);
  const auto found = g_listings.find(dir);
  if (found == g_listings.end()) return;
  Listing& listing = found->second;
  const std::string name = path.substr(slash + 1);
  if (added) {
    Add(listing, name);
  } else {
    Remove(listing, name);
  }
  native::Status info;
  if (native::StatPath(dir, native::Follow::kLinks, info) != 0) {
    g_listings.erase(found);
    return;
  }
  listing.stamp = StampOf(info);
  listing.reusable = true;
}

}  // namespace

void NoteNameAdded(const std::string& path) { FollowOwnChange(path, true); }

void NoteNameRemoved(const std::string& path) { FollowOwnChange(path, false); }

void NoteNameMoved(const std::string& from, const std::string& to) {
  NoteNameRemoved(from);
  NoteNameAdded(to);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir, std::string_view name,
                                                     int& error, const native::Status* known) {
  error = 0;
  native::Status info;
  if (known != nullptr) {
    info = *known;
  } else if (const int err = native::StatPath(dir, native::Follow::kLinks, info); err != 0) {
    error = err;
    return {};
  }
  if (!info.directory) {
    error = ENOTDIR;
    return {};
  }
  const Stamp stamp = StampOf(info);
  auto found = g_listings.find(dir);
  if (found == g_listings.end() || !found->second.reusable || !(found->second.stamp == stamp)) {
    if (g_listings.size() >= kMaxListings) g_listings.clear();
    Listing listing;
    listing.stamp = stamp;
    listing.reusable = SafelyAfterLastChange(stamp);
    if (!ReadListing(dir, listing, error)) {
      g_listings.erase(dir);
      return {};
    }
    found = g_listings.insert_or_assign(dir, std::move(listing)).first;
  }
  std::vector<std::string> matches;
  const auto [first, last] = found->second.by_lowered_name.equal_range(Lowered(name));
  for (auto it = first; it != last; ++it) matches.push_back(it->second);
  std::sort(matches.begin(), matches.end());
  return matches;
}

}  // namespace brdshufl::host
