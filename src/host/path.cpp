#include "host/path.h"

#include <cerrno>
#include <set>
#include <unordered_map>
#include <vector>

#include "host/directory_listing.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/native_fs.h"
#include "host/run_end.h"
#include "util/ascii_case.h"

namespace brdshufl::host {
namespace {

std::function<void(const std::string&)> g_drive_notice;
std::set<char> g_drives_noticed;

std::string Absolute(std::string path, std::string_view start_dir) {
  if (native::RootLength(path) > 0) return path;
  if (!path.empty() && path.front() == '/') return native::RootedOn(path, start_dir);
  std::string base(start_dir);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

// Makes `dir` its child `name`.
void EnterChild(std::string& dir, std::string_view name) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  dir += name;
}

std::string Parent(const std::string& dir) {
  return dir.find('/') == std::string::npos ? "/" : ParentOf(dir);
}

// What the host told of a directory, when it was asked.
using Known = std::optional<native::Status>;

// The real path of `path`; `at_real` receives what the host tells of it, when it was asked. The
// real path of an absolute directory is kept for the run: a run resolves every file below a
// handful of directories, and realpath() reads each link on the way every time. A kept one
// comes with `room` to spare, for the names a resolution appends to it.
std::string RealDirectory(std::string_view path_text, bool& ok, Known& at_real, size_t room = 0) {
  at_real.reset();
  const bool absolute = native::RootLength(path_text) > 0;
  if (const std::string* kept = absolute ? KeptDirectory(path_text) : nullptr) {
    ok = true;
    std::string real;
    real.reserve(kept->size() + room);
    real += *kept;
    return real;
  }
  std::string path(path_text);
  std::string real;
  ok = native::RealPath(path, real) == 0;
  if (!ok) return path;
  native::Status info;
  if (native::StatPath(real, native::Follow::kLinks, info) == 0 && info.Directory) {
    if (absolute) KeepDirectory(path, real);
    at_real = info;
  }
  return real;
}

void NoticeUnmappedDrive(char letter) {
  if (!g_drives_noticed.insert(letter).second || !g_drive_notice) return;
  g_drive_notice(std::string("Drive ") + letter + ": is not mapped: set DOSDRIVE_" + letter +
                 " to its host directory");
}

struct Resolution {
  ResolvedPath Resolved;
  std::optional<NameClash> Clash;
};

// The first component of `rest`, empty ones skipped, taken off it; empty when there is none.
std::string_view TakeComponent(std::string_view& rest) {
  const size_t start = std::min(rest.find_first_not_of('/'), rest.size());
  const size_t end = std::min(rest.find('/', start), rest.size());
  const std::string_view component = rest.substr(start, end - start);
  rest.remove_prefix(end);
  return component;
}

// `dir` followed by `component` and the components of `rest` as given.
std::string WithRest(std::string dir, std::string_view component, std::string_view rest) {
  for (; !component.empty(); component = TakeComponent(rest)) EnterChild(dir, component);
  return dir;
}

// Where matching starts: the exact prefix resolved by the host, else the root directory (the
// current directory for a relative path). Sets `pos` to the first character left to match and
// `info` to what the host tells of the directory, when it was asked.
std::string StartOf(const HostPath& path, size_t& pos, Known& info) {
  const std::string& text = path.Text;
  pos = 0;
  info.reset();
  if (path.Exact > 0 && path.Exact <= text.size()) {
    bool ok = false;
    std::string real = RealDirectory(std::string_view(text).substr(0, path.Exact), ok, info,
                                     text.size() - path.Exact + 1);
    if (ok) {
      pos = path.Exact;
      return real;
    }
  }
  info.reset();
  if (const size_t root = native::RootLength(text); root > 0) {
    pos = root;
    return text.substr(0, root);
  }
  bool ok = false;
  return RealDirectory(".", ok, info);
}

// The directory `candidate` that the next name is looked up in: symbolic links followed. False
// when it is missing or not a directory. Sets `info` to what the host tells of it.
bool EnterDirectory(std::string& candidate, Known& info) {
  native::Status status;
  info.reset();
  if (const std::string* kept = KeptDirectory(candidate)) {
    candidate = *kept;
    return true;
  }
  if (native::StatPath(candidate, native::Follow::kNoLinks, status) != 0) return false;
  if (status.Directory && !status.Link) {
    KeepDirectory(candidate, candidate);
    info = status;
    return true;
  }
  if (!status.Link || native::StatPath(candidate, native::Follow::kLinks, status) != 0 ||
      !status.Directory) {
    return false;
  }
  bool ok = false;
  candidate = RealDirectory(candidate, ok, info);
  return ok;
}

Resolution Resolve(const HostPath& path) {
  Resolution out;
  if (path.UnmappedDrive != 0) {
    NoticeUnmappedDrive(path.UnmappedDrive);
    out.Resolved = {path.Text, kPathNotFound};
    return out;
  }
  size_t pos = 0;
  Known here;  // what the host told of `dir`
  std::string dir = StartOf(path, pos, here);
  std::string_view rest = std::string_view(path.Text).substr(pos);
  // Room for the names to come, spelt as the listings have them: as long as they are given.
  dir.reserve(dir.size() + rest.size() + 1);
  for (std::string_view component = TakeComponent(rest); !component.empty();) {
    const std::string_view after = rest;  // what follows `component`
    const std::string_view next = TakeComponent(rest);
    const bool last = next.empty();
    if (component == "..") {
      dir = Parent(dir);
      here.reset();
    } else if (component != ".") {
      int error = 0;
      const NameMatches matches = MatchIgnoringCase(dir, component, error, here ? &*here : nullptr);
      if (matches.Count > 1) {
        std::vector<std::string> names = EntriesMatchingIgnoringCase(dir, component, error);
        out.Resolved = {WithRest(dir, component, after), kAccessDenied};
        out.Clash = NameClash{std::move(dir), std::string(component), std::move(names)};
        return out;
      }
      const size_t dir_size = dir.size();
      // A directory that cannot be listed (searchable, not readable) has its names taken as
      // given; a name its listing lacks is a new file's, in capitals, or a path not found.
      const bool absent = matches.Count == 0 && error == 0;
      if (matches.Count == 1) {
        EnterChild(dir, *matches.Any);
      } else if (absent && last) {
        EnterChild(dir, util::AsciiUpper(component));
      } else {
        EnterChild(dir, component);
      }
      if (last) break;
      if (absent || !EnterDirectory(dir, here)) {
        dir.resize(dir_size);
        out.Resolved = {WithRest(std::move(dir), component, after), kPathNotFound};
        return out;
      }
    }
    component = next;
  }
  if (EndsWithSeparator(path.Text) && !EndsWithSeparator(dir)) dir += '/';
  out.Resolved = {std::move(dir), 0};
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
  std::string root = native::HostSeparators(env(std::string("DOSDRIVE_") + letter));
  std::string rest = text.substr(2);
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  if (root.empty()) {
    // Where the host has drives of its own, the letter names its drive.
    if (native::DrivesAreNative()) return {std::string(1, letter) + ":" + rest, 0, 0};
    return {std::string(path), letter};
  }
  const bool relative_root = native::RootLength(root) == 0;
  root = Absolute(std::move(root), start_dir);
  while (root.size() > std::max<size_t>(native::RootLength(root), 1) && root.back() == '/') {
    root.pop_back();
  }
  if (root.back() == '/') rest.erase(rest.begin());
  return {root + rest, 0, relative_root ? start_dir.size() : 0};
}

namespace {

// Where the last name of `path` starts: after the last separator that is not the path's own
// trailing one; 0 when there is none.
size_t LastNameStart(std::string_view path) {
  if (EndsWithSeparator(path)) path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

// The exact prefix of a path whose last name starts at `start`: its directory, unless that is
// the root.
size_t DirectoryLength(std::string_view path, size_t start) {
  return start <= std::max<size_t>(native::RootLength(path), 1) ? 0 : start - 1;
}

}  // namespace

HostPath ResolvedPath::AsHostPath() const {
  const size_t start = LastNameStart(Path);
  return {Path, 0, Error != 0 ? 0 : DirectoryLength(Path, start)};
}

HostPath ResolvedPath::Directory() const {
  const size_t start = LastNameStart(Path);
  return {Path.substr(0, start), 0, Error != 0 ? 0 : DirectoryLength(Path, start)};
}

ResolvedPath ResolvePath(const HostPath& path, std::string_view kind) {
  Resolution resolution = Resolve(path);
  if (!resolution.Clash) return std::move(resolution.Resolved);
  const NameClash& clash = *resolution.Clash;
  std::string notice = "More than one file in " + clash.Dir + " matches \"" + clash.Name +
                       "\" ignoring letter case:";
  for (const auto& match : clash.Matches) notice += " " + match;
  throw AmbiguousPathError(kAccessDenied, std::string(kind) + " " + resolution.Resolved.Path,
                           notice, std::move(*resolution.Clash));
}

std::optional<NameClash> NameClashOf(const HostPath& path) { return Resolve(path).Clash; }

std::string RealPathOf(const HostPath& path) { return Resolve(path).Resolved.Path; }

std::string FileLocation(std::string_view kind, const HostPath& path) {
  return std::string(kind) + " " + RealPathOf(path);
}

void SetDriveNoticeReceiver(std::function<void(const std::string&)> receiver) {
  g_drive_notice = std::move(receiver);
  g_drives_noticed.clear();
}

}  // namespace brdshufl::host
