#include "host/path.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/directory_listing.h"
#include "host/dos_errors.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

std::function<void(const std::string&)> g_drive_notice;
std::set<char> g_drives_noticed;

std::string Absolute(std::string path, std::string_view start_dir) {
  if (!path.empty() && path.front() == '/') return path;
  std::string base(start_dir);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

std::string AsciiUpper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string Child(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

std::string Parent(const std::string& dir) {
  const size_t slash = dir.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

// A real path found before, with the identity of the directory it names.
struct KnownRealPath {
  std::string real;
  dev_t device = 0;
  ino_t inode = 0;
};

// Real paths of the directories paths start from: a run resolves every file below a handful of
// them, and realpath() reads each link on the way every time.
constexpr size_t kMaxKnownRealPaths = 32;
std::unordered_map<std::string, KnownRealPath> g_real_paths;

bool SameEntry(const struct stat& a, const KnownRealPath& known) {
  return a.st_dev == known.device && a.st_ino == known.inode;
}

// The real path of `path`; `at_real` receives what stat() tells of it (st_ino 0 when it could
// not tell).
std::string RealDirectory(const std::string& path, bool& ok, struct stat& at_real) {
  // Kept while the path still names the same directory: a link on the way that now names
  // another, or the directory gone, shows as a difference. (What stat() tells of the path, links
  // followed, is what it tells of the real path.)
  at_real = {};
  const auto known = g_real_paths.find(path);
  if (known != g_real_paths.end() && ::stat(path.c_str(), &at_real) == 0 &&
      SameEntry(at_real, known->second)) {
    ok = true;
    return known->second.real;
  }
  at_real = {};  // what a failed stat() may have left
  char real[PATH_MAX];
  ok = ::realpath(path.c_str(), real) != nullptr;
  if (!ok) return path;
  if (::stat(real, &at_real) == 0 && S_ISDIR(at_real.st_mode)) {
    if (g_real_paths.size() >= kMaxKnownRealPaths) g_real_paths.clear();
    g_real_paths[path] = {real, at_real.st_dev, at_real.st_ino};
  } else {
    at_real = {};
  }
  return real;
}

void NoticeUnmappedDrive(char letter) {
  if (!g_drives_noticed.insert(letter).second || !g_drive_notice) return;
  g_drive_notice(std::string("Drive ") + letter + ": is not mapped: set DOSDRIVE_" + letter +
                 " to its host directory");
}

struct Resolution {
  ResolvedPath resolved;
  std::optional<NameClash> clash;
};

// The components of `text` from `pos` on, without empty ones.
std::vector<std::string_view> Components(std::string_view text, size_t pos) {
  std::vector<std::string_view> components;
  while (pos < text.size()) {
    const size_t end = std::min(text.find('/', pos), text.size());
    if (end > pos) components.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return components;
}

// `dir` followed by the components from `first` on as given.
std::string WithRest(const std::string& dir, const std::vector<std::string_view>& components,
                     size_t first) {
  std::string path = dir;
  for (size_t i = first; i < components.size(); ++i) path = Child(path, components[i]);
  return path;
}

// Where matching starts: the exact prefix resolved by the host, else the root directory (the
// current directory for a relative path). Sets `pos` to the first character left to match and
// `info` to what stat() tells of the directory (st_ino 0 when not asked).
std::string StartOf(const HostPath& path, size_t& pos, struct stat& info) {
  const std::string& text = path.text;
  pos = 0;
  info = {};
  if (path.exact > 0 && path.exact <= text.size()) {
    bool ok = false;
    std::string real = RealDirectory(text.substr(0, path.exact), ok, info);
    if (ok) {
      pos = path.exact;
      return real;
    }
  }
  info = {};
  if (!text.empty() && text.front() == '/') return "/";
  bool ok = false;
  return RealDirectory(".", ok, info);
}

// The directory `candidate` that the next name is looked up in: symbolic links followed. False
// when it is missing or not a directory. Sets `info` to what stat() tells of it.
bool EnterDirectory(std::string& candidate, struct stat& info) {
  if (::lstat(candidate.c_str(), &info) != 0) return false;
  if (S_ISDIR(info.st_mode)) return true;
  if (!S_ISLNK(info.st_mode) || ::stat(candidate.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return false;
  }
  bool ok = false;
  candidate = RealDirectory(candidate, ok, info);
  return ok;
}

Resolution Resolve(const HostPath& path) {
  Resolution out;
  if (path.unmapped_drive != 0) {
    NoticeUnmappedDrive(path.unmapped_drive);
    out.resolved = {path.text, kPathNotFound};
    return out;
  }
  size_t pos = 0;
  struct stat here {};  // what stat() told of `dir`, when st_ino is not 0
  std::string dir = StartOf(path, pos, here);
  const std::vector<std::string_view> components = Components(path.text, pos);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    if (component == ".") continue;
    if (component == "..") {
      dir = Parent(dir);
      here = {};
      continue;
    }
    int error = 0;
    std::vector<std::string> matches =
        EntriesMatchingIgnoringCase(dir, component, error, here.st_ino != 0 ? &here : nullptr);
    if (matches.size() > 1) {
      out.clash = NameClash{dir, std::string(component), std::move(matches)};
      out.resolved = {WithRest(dir, components, i), kAccessDenied};
      return out;
    }
    std::string name = matches.empty() ? std::string(component) : matches.front();
    // A directory that cannot be listed (searchable, not readable) has its names taken as given.
    if (matches.empty() && error == 0) name = last ? AsciiUpper(component) : name;
    std::string candidate = Child(dir, name);
    if (last) {
      dir = std::move(candidate);
      break;
    }
    if ((matches.empty() && error == 0) || !EnterDirectory(candidate, here)) {
      out.resolved = {WithRest(dir, components, i), kPathNotFound};
      return out;
    }
    dir = std::move(candidate);
  }
  if (EndsWithSeparator(path.text) && !EndsWithSeparator(dir)) dir += '/';
  out.resolved = {dir, 0};
  return out;
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool EndsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path.back()); }

HostPath MapDosPath(std::string_view path, const EnvLookup& env, std::string_view start_dir) {
  std::string text(path);
  for (char& c : text) {
    if (c == '\\') c = '/';
  }
  const bool has_drive = text.size() >= 2 && text[1] == ':' &&
                         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  if (!has_drive) {
    const bool relative = text.empty() || text.front() != '/';
    return {Absolute(std::move(text), start_dir), 0, relative ? start_dir.size() : 0};
  }

  const char letter = static_cast<char>(text[0] & ~0x20);
  std::string root = env(std::string("DOSDRIVE_") + letter);
  if (root.empty()) return {std::string(path), letter};
  const bool relative_root = root.front() != '/';
  root = Absolute(std::move(root), start_dir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest = text.substr(2);
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  return {root == "/" ? rest : root + rest, 0, relative_root ? start_dir.size() : 0};
}

namespace {

// Where the last name of `path` starts: after the last separator that is not the path's own
// trailing one; 0 when there is none.
size_t LastNameStart(std::string_view path) {
  if (EndsWithSeparator(path)) path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

HostPath ResolvedPath::AsHostPath() const {
  const size_t start = LastNameStart(path);
  return {path, 0, error != 0 || start <= 1 ? 0 : start - 1};
}

HostPath ResolvedPath::Directory() const {
  const size_t start = LastNameStart(path);
  return {path.substr(0, start), 0, error != 0 || start <= 1 ? 0 : start - 1};
}

ResolvedPath ResolvePath(const HostPath& path, std::string_view kind) {
  Resolution resolution = Resolve(path);
  if (!resolution.clash) return resolution.resolved;
  const NameClash& clash = *resolution.clash;
  std::string notice = "More than one file in " + clash.Dir + " matches \"" + clash.Name +
                       "\" ignoring letter case:";
  for (const auto& match : clash.Matches) notice += " " + match;
  throw AmbiguousPathError(kAccessDenied, std::string(kind) + " " + resolution.resolved.path,
                           notice, std::move(*resolution.clash));
}

std::optional<NameClash> NameClashOf(const HostPath& path) { return Resolve(path).clash; }

std::string RealPathOf(const HostPath& path) { return Resolve(path).resolved.path; }

std::string FileLocation(std::string_view kind, const HostPath& path) {
  return std::string(kind) + " " + RealPathOf(path);
}

void SetDriveNoticeReceiver(std::function<void(const std::string&)> receiver) {
  g_drive_notice = std::move(receiver);
  g_drives_noticed.clear();
}

}  // namespace brdshufl::host
