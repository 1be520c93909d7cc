#include "host/path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <vector>

#include "host/dos_errors.h"
#include "host/run_end.h"

namespace brdshufl::host {
namespace {

std::function<void(const std::string&)> g_drive_notice;
std::set<char> g_drives_noticed;

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::string Absolute(std::string path, std::string_view start_dir) {
  if (!path.empty() && path.front() == '/') return path;
  std::string base(start_dir);
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

std::vector<std::string> EntriesMatchingIgnoringCase(const std::string& dir,
                                                     std::string_view name) {
  std::vector<std::string> matches;
  DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
  if (stream == nullptr) return matches;
  while (const dirent* entry = ::readdir(stream)) {
    if (EqualIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  return matches;
}

void NoticeUnmappedDrive(char letter) {
  if (!g_drives_noticed.insert(letter).second || !g_drive_notice) return;
  g_drive_notice(std::string("Drive ") + letter + ": is not mapped: set DOSDRIVE_" + letter +
                 " to its host directory");
}

[[noreturn]] void ThrowAmbiguous(const HostPath& path, std::string_view kind,
                                 const std::string& dir, std::string_view name,
                                 const std::vector<std::string>& matches) {
  std::string notice = "More than one file in " + (dir.empty() ? std::string(".") : dir) +
                       " matches \"" + std::string(name) + "\" ignoring letter case:";
  for (const auto& match : matches) notice += " " + match;
  throw AmbiguousPathError(kAccessDenied, std::string(kind) + " " + path.text, notice);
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
  if (!has_drive) return {Absolute(std::move(text), start_dir), 0};

  const char letter = static_cast<char>(text[0] & ~0x20);
  std::string root = env(std::string("DOSDRIVE_") + letter);
  if (root.empty()) return {std::string(path), letter};
  root = Absolute(std::move(root), start_dir);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string rest = text.substr(2);
  if (rest.empty() || rest.front() != '/') rest.insert(rest.begin(), '/');
  return {root == "/" ? rest : root + rest, 0};
}

ResolvedPath ResolvePath(const HostPath& path, std::string_view kind) {
  if (path.unmapped_drive != 0) {
    NoticeUnmappedDrive(path.unmapped_drive);
    return {path.text, kPathNotFound};
  }
  const std::string& text = path.text;
  // A path that exists as written needs no matching: every name in it matches exactly.
  if (struct stat whole{}; !text.empty() && ::lstat(text.c_str(), &whole) == 0) return {text, 0};
  std::vector<std::string_view> components;
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = std::min(text.find('/', pos), text.size());
    if (end > pos) components.emplace_back(text.data() + pos, end - pos);
    pos = end + 1;
  }

  std::string resolved = !text.empty() && text.front() == '/' ? "/" : "";
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    const bool last = i + 1 == components.size();
    std::string candidate = resolved + std::string(component);
    struct stat info {};
    if (component != "." && component != ".." && ::lstat(candidate.c_str(), &info) != 0) {
      const int err = errno;
      if (err == ENOTDIR) return {text, kPathNotFound};
      if (err == ENOENT) {
        const auto matches = EntriesMatchingIgnoringCase(resolved, component);
        if (matches.size() > 1) ThrowAmbiguous(path, kind, resolved, component, matches);
        if (matches.size() == 1) {
          candidate = resolved + matches.front();
        } else if (!last) {
          return {text, kPathNotFound};
        }
      }
    }
    resolved = last ? candidate : candidate + "/";
  }
  if (EndsWithSeparator(text) && !EndsWithSeparator(resolved)) resolved += '/';
  return {resolved, 0};
}

void SetDriveNoticeReceiver(std::function<void(const std::string&)> receiver) {
  g_drive_notice = std::move(receiver);
  g_drives_noticed.clear();
}

}  // namespace brdshufl::host
