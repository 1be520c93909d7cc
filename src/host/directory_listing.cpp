#include "host/directory_listing.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>

#include "host/disk.h"

namespace brdshufl::host {
namespace {

// Listings kept at most; more are dropped all together (a run uses a handful of directories).
constexpr size_t kMaxListings = 64;
// Followed paths kept at most (a run changes a few hundred files).
constexpr size_t kMaxFinalPaths = 4096;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A hash and an equality of names that ignore ASCII letter case: a listing is looked up by any
// spelling of a name as it stands, no lowered copy made of it.
struct CaseBlindHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the library's name
  size_t operator()(std::string_view name) const {
    uint64_t hash = 14695981039346656037ULL;  // FNV-1a
    for (const char c : name) {
      hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ULL;
    }
    return static_cast<size_t>(hash);
  }
};

struct CaseBlindEqual {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the library's name
  bool operator()(std::string_view a, std::string_view b) const { return EqualIgnoringCase(a, b); }
};

// A hash of paths that looks up a std::string by a std::string_view as well.
struct PathHash {
  using is_transparent = void;  // NOLINT(readability-identifier-naming): the library's name
  size_t operator()(std::string_view path) const { return std::hash<std::string_view>{}(path); }
};

template <typename Value>
using ByPath = std::unordered_map<std::string, Value, PathHash, std::equal_to<>>;

// Paths kept at most to be found by comparing each: a handful of paths, most of them of other
// lengths, are compared faster than one is hashed.
constexpr size_t kFewPaths = 16;

template <typename Value>
auto FindPath(ByPath<Value>& kept, std::string_view path) {
  if (kept.size() > kFewPaths) return kept.find(path);
  return std::find_if(kept.begin(), kept.end(),
                      [path](const auto& entry) { return entry.first == path; });
}

// The names of a directory with what the listing told of each; names equal ignoring letter case
// lie side by side.
struct Listing {
  std::unordered_multimap<std::string, native::EntryKind, CaseBlindHash, CaseBlindEqual> Entries;
};

// The directory `path` lies in, as ParentOf tells it, for a path with a separator.
std::string_view DirectoryOf(std::string_view path, size_t slash) {
  const size_t root = std::max<size_t>(native::RootLength(path), 1);
  return path.substr(0, slash < root ? root : slash);
}

// What the run keeps lives as long as the process and is never destroyed: ForgetDirectories drops
// it at the start of a run, and freeing every name of every listing as the process exits would
// be work for nothing.
auto& g_listings = *new ByPath<Listing>;
// Entered directories: path to real path.
auto& g_directories = *new ByPath<std::string>;
// The paths looked up for a symbolic link: those that are none, and the links with the file
// each names. Ordered, so that what lies below a path the run changes is found by its prefix.
auto& g_not_links = *new std::set<std::string, std::less<>>;
auto& g_links = *new std::map<std::string, std::string, std::less<>>;
auto& g_opened = *new std::map<std::string, OpenedFile, std::less<>>;
// Files the run opened for writing, as the descriptor told of them: OpenedForWritingAsIs.
auto& g_opened_for_writing = *new std::map<std::string, native::Status, std::less<>>;

// The longest path kept as a listed or entered directory, a symbolic link or the file a link
// names, since the run began: what the run changes at a longer path is at or above none of them.
size_t g_longest_kept = 0;

void NoteKept(const std::string& path) { g_longest_kept = std::max(g_longest_kept, path.size()); }

// Whether `key` is `path` or lies below it.
bool AtOrBelow(std::string_view key, std::string_view path) {
  return key.starts_with(path) && (key.size() == path.size() || key[path.size()] == '/');
}

const std::string& KeyOf(const std::string& key) { return key; }

template <typename Value>
const std::string& KeyOf(const std::pair<const std::string, Value>& entry) {
  return entry.first;
}

// Erases the entries of the ordered `kept` whose keys are `path` or lie below it: all among the
// keys that start with `path`, which lie side by side from its place on.
template <typename Ordered>
void EraseAtOrBelow(Ordered& kept, const std::string& path) {
  auto it = kept.lower_bound(path);
  while (it != kept.end() && KeyOf(*it).starts_with(path)) {
    it = AtOrBelow(KeyOf(*it), path) ? kept.erase(it) : std::next(it);
  }
}

// A directory the run itself removed, renamed or created at `path`: what was kept of it and of
// everything below it no longer holds.
void ForgetAtOrBelow(const std::string& path) {
  if (path.size() <= g_longest_kept) {
    std::erase_if(g_listings, [&path](const auto& kept) { return AtOrBelow(kept.first, path); });
    std::erase_if(g_directories, [&path](const auto& kept) {
      return AtOrBelow(kept.first, path) || AtOrBelow(kept.second, path);
    });
    std::erase_if(g_links, [&path](const auto& kept) {
      return AtOrBelow(kept.first, path) || AtOrBelow(kept.second, path);
    });
  }
  EraseAtOrBelow(g_not_links, path);
  EraseAtOrBelow(g_opened, path);
  EraseAtOrBelow(g_opened_for_writing, path);
}

// Reads the names of `dir`; false with `error` set when it cannot be read.
bool ReadListing(const std::string& dir, Listing& listing, int& error) {
  std::vector<std::string> names;
  std::vector<native::EntryKind> kinds;
  error = native::ListDirectory(dir, names, &kinds);
  if (error != 0) return false;
  listing.Entries.clear();
  listing.Entries.reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) listing.Entries.emplace(std::move(names[i]), kinds[i]);
  return true;
}

// The entry `name` of `listing`, spelt as it is, or the end.
auto EntryNamed(const Listing& listing, std::string_view name) {
  const auto [first, last] = listing.Entries.equal_range(name);
  const auto found =
      std::find_if(first, last, [name](const auto& entry) { return entry.first == name; });
  return found == last ? listing.Entries.end() : found;
}

void Remove(Listing& listing, std::string_view name) {
  if (const auto found = EntryNamed(listing, name); found != listing.Entries.end()) {
    listing.Entries.erase(found);
  }
}

void Add(Listing& listing, std::string_view name) {
  // What the run's own new entry is, only looking it up tells.
  Remove(listing, name);
  listing.Entries.emplace(std::string(name), native::EntryKind::kUnknown);
}

uint64_t g_own_name_changes = 0;

// Applies the run's own change of the entry `path` to the kept names of its directory.
void FollowOwnChange(const std::string& path, bool added) {
  ++g_own_name_changes;
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return;
  ForgetAtOrBelow(path);
  const auto found = FindPath(g_listings, DirectoryOf(path, slash));
  if (found == g_listings.end()) return;
  const std::string_view name = std::string_view(path).substr(slash + 1);
  if (added) {
    Add(found->second, name);
  } else {
    Remove(found->second, name);
  }
}

}  // namespace

void NoteNameAdded(const std::string& path) { FollowOwnChange(path, true); }

void NoteNameRemoved(const std::string& path) { FollowOwnChange(path, false); }

void NoteNameMoved(const std::string& from, const std::string& to) {
  NoteNameRemoved(from);
  NoteNameAdded(to);
}

uint64_t OwnNameChanges() { return g_own_name_changes; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

namespace {

// The names kept of `dir`, read now when none are; nullptr with `error` set when it cannot be
// read.
const Listing* KeptListing(const std::string& dir, int& error, const native::Status* known) {
  error = 0;
  if (const auto found = FindPath(g_listings, dir); found != g_listings.end())
    return &found->second;
  native::Status info;
  if (known != nullptr) {
    info = *known;
  } else if (const int err = native::StatPath(dir, native::Follow::kLinks, info); err != 0) {
    error = err;
    return nullptr;
  }
  if (!info.Directory) {
    error = ENOTDIR;
    return nullptr;
  }
  if (g_listings.size() >= kMaxListings) g_listings.clear();
  Listing listing;
  if (!ReadListing(dir, listing, error)) return nullptr;
  NoteKept(dir);
  return &g_listings.emplace(dir, std::move(listing)).first->second;
}

}  // namespace

std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir, std::string_view name,
                                                     int& error) {
  const Listing* listing = KeptListing(dir, error, nullptr);
  if (listing == nullptr) return {};
  std::vector<std::string> matches;
  const auto [first, last] = listing->Entries.equal_range(name);
  for (auto it = first; it != last; ++it) matches.push_back(it->first);
  std::sort(matches.begin(), matches.end());
  return matches;
}

NameMatches MatchIgnoringCase(const std::string& dir, std::string_view name, int& error,
                              const native::Status* known) {
  const Listing* listing = KeptListing(dir, error, known);
  if (listing == nullptr) return {};
  const auto [first, last] = listing->Entries.equal_range(name);
  if (first == last) return {};
  return {static_cast<size_t>(std::distance(first, last)), &first->first};
}

std::vector<std::string> EntriesOf(const std::string& dir, int& error) {
  const Listing* listing = KeptListing(dir, error, nullptr);
  if (listing == nullptr) return {};
  std::vector<std::string> names;
  names.reserve(listing->Entries.size());
  for (const auto& [name, kind] : listing->Entries) names.push_back(name);
  return names;
}

native::EntryKind KeptEntryKind(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return native::EntryKind::kUnknown;
  const auto found = FindPath(g_listings, DirectoryOf(path, slash));
  if (found == g_listings.end()) return native::EntryKind::kUnknown;
  const auto entry = EntryNamed(found->second, std::string_view(path).substr(slash + 1));
  return entry == found->second.Entries.end() ? native::EntryKind::kUnknown : entry->second;
}

bool KeptListingLacks(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return false;
  const auto found = FindPath(g_listings, DirectoryOf(path, slash));
  return found != g_listings.end() &&
         !found->second.Entries.contains(std::string_view(path).substr(slash + 1));
}

const std::string* KeptDirectory(std::string_view path) {
  const auto found = FindPath(g_directories, path);
  return found == g_directories.end() ? nullptr : &found->second;
}

void KeepDirectory(const std::string& path, const std::string& real) {
  if (g_directories.size() >= kMaxListings) g_directories.clear();
  g_directories.insert_or_assign(path, real);
  NoteKept(path);
  NoteKept(real);
}

const std::string* KeptFinalPath(const std::string& path) {
  if (const auto found = g_not_links.find(path); found != g_not_links.end()) return &*found;
  const auto found = g_links.find(path);
  return found == g_links.end() ? nullptr : &found->second;
}

void KeepFinalPath(const std::string& path, const std::string& final_path) {
  if (g_not_links.size() + g_links.size() >= kMaxFinalPaths) {
    g_not_links.clear();
    g_links.clear();
  }
  if (final_path == path) {
    g_not_links.insert(path);
  } else {
    g_links.insert_or_assign(path, final_path);
    NoteKept(path);
    NoteKept(final_path);
  }
}

void NoteOpened(const std::string& path, bool writable, const native::Status& info) {
  OpenedFile& opened = g_opened[path];
  opened.Writable = opened.Descriptors == 0 ? writable : opened.Writable && writable;
  opened.Info = info;
  ++opened.Descriptors;
}

void NoteClosed(const std::string& path) {
  const auto found = g_opened.find(path);
  if (found == g_opened.end() || --found->second.Descriptors != 0) return;
  if (found->second.Writable) {
    if (g_opened_for_writing.size() >= kMaxFinalPaths) g_opened_for_writing.clear();
    g_opened_for_writing.insert_or_assign(path, found->second.Info);
  }
  g_opened.erase(found);
}

bool OpenedForWritingAsIs(const std::string& path, const native::Status& info) {
  if (const OpenedFile* opened = OpenedFileAt(path); opened != nullptr && opened->Writable) {
    return true;
  }
  const auto found = g_opened_for_writing.find(path);
  if (found == g_opened_for_writing.end()) return false;
  const native::Status& then = found->second;
  return then.Device == info.Device && then.Inode == info.Inode && then.Mode == info.Mode &&
         then.Uid == info.Uid && then.Gid == info.Gid;
}

const OpenedFile* OpenedFileAt(const std::string& path) {
  const auto found = g_opened.find(path);
  return found == g_opened.end() ? nullptr : &found->second;
}

const native::Status* OpenedInfoAt(const std::string& path) {
  if (const OpenedFile* opened = OpenedFileAt(path)) return &opened->Info;
  const auto found = g_opened_for_writing.find(path);
  return found == g_opened_for_writing.end() ? nullptr : &found->second;
}

void ForgetDirectories() {
  g_longest_kept = 0;
  g_listings.clear();
  g_directories.clear();
  g_not_links.clear();
  g_links.clear();
  g_opened.clear();
  g_opened_for_writing.clear();
}

}  // namespace brdshufl::host
