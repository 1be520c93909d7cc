// The look through Linux's /proc: each process's descriptors are the entries of /proc/PID/fd,
// and a stat() through one of them reaches the open file itself, whatever its name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "host/fd.h"
#include "host/open_files.h"

namespace brdshufl::host {
namespace {

struct FileKey {
  dev_t Device;
  ino_t Inode;
  size_t File;
};

// The files that exist, by device and inode, sorted for the search.
std::vector<FileKey> KeysOf(const std::vector<std::string>& files) {
  std::vector<FileKey> keys;
  for (size_t i = 0; i < files.size(); ++i) {
    struct stat st {};
    if (::stat(files[i].c_str(), &st) == 0) keys.push_back({st.st_dev, st.st_ino, i});
  }
  std::sort(keys.begin(), keys.end(), [](const FileKey& a, const FileKey& b) {
    return std::pair(a.Device, a.Inode) < std::pair(b.Device, b.Inode);
  });
  return keys;
}

// The indexes among `keys` of the file `st` is, if any (two names of one file give two).
template <typename Visit>
void ForEachMatch(const std::vector<FileKey>& keys, const struct stat& st, Visit visit) {
  auto at = std::lower_bound(keys.begin(), keys.end(), std::pair(st.st_dev, st.st_ino),
                             [](const FileKey& key, const std::pair<dev_t, ino_t>& wanted) {
                               return std::pair(key.Device, key.Inode) < wanted;
                             });
  for (; at != keys.end() && at->Device == st.st_dev && at->Inode == st.st_ino; ++at) {
    visit(at->File);
  }
}

bool ParsePid(std::string_view name, int& pid) {
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  return ec == std::errc() && end == name.data() + name.size() && pid > 0;
}

std::string CommandOf(int proc_fd, int pid) {
  const std::string name = std::to_string(pid) + "/comm";
  Fd fd(::openat(proc_fd, name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return "?";
  char buffer[64];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
  if (got <= 0) return "?";
  std::string command(buffer, static_cast<size_t>(got));
  while (!command.empty() && command.back() == '\n') command.pop_back();
  return command;
}

// A kernel thread holds no files; its stat line, which anyone may read, says what it is (the
// flags, the seventh field after the command in parentheses).
bool IsKernelThread(int proc_fd, int pid) {
  constexpr unsigned long kKernelThreadFlag = 0x00200000;  // PF_KTHREAD
  const std::string name = std::to_string(pid) + "/stat";
  Fd fd(::openat(proc_fd, name.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return false;
  char buffer[512];
  const ssize_t got = ::read(fd.get(), buffer, sizeof buffer - 1);
  if (got <= 0) return false;
  const std::string_view line(buffer, static_cast<size_t>(got));
  const size_t command_end = line.rfind(')');
  if (command_end == std::string_view::npos) return false;
  std::istringstream fields{std::string(line.substr(command_end + 1))};
  std::string skipped;
  for (int i = 0; i < 6; ++i) fields >> skipped;
  unsigned long flags = 0;
  fields >> flags;
  return (flags & kKernelThreadFlag) != 0;
}

// The descriptors of process `pid` that reach one of `keys`, added to `look`. Returns false when
// they cannot be looked at.
bool LookAtProcess(int proc_fd, int pid, const std::vector<FileKey>& keys, OpenFilesLook& look) {
  const std::string fd_dir = std::to_string(pid) + "/fd";
  const int dir_fd = ::openat(proc_fd, fd_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return errno == ENOENT || IsKernelThread(proc_fd, pid);
  DIR* stream = ::fdopendir(dir_fd);
  if (stream == nullptr) {
    ::close(dir_fd);
    return false;
  }
  std::vector<size_t> held;
  while (const dirent* entry = ::readdir(stream)) {
    if (entry->d_name[0] == '.') continue;
    struct stat st {};
    // A descriptor closed meanwhile, or one the host will not follow, holds nothing of ours.
    if (::fstatat(dir_fd, entry->d_name, &st, 0) != 0) continue;
    ForEachMatch(keys, st, [&held](size_t file) { held.push_back(file); });
  }
  ::closedir(stream);
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  for (const size_t file : held) look.Holders.push_back({file, pid, CommandOf(proc_fd, pid)});
  return true;
}

// Whether /proc hides the processes of other users from this one (hidepid=2, "invisible",
// without membership of its exempt group).
bool OthersHidden() {
  if (::geteuid() == 0) return false;
  std::ifstream mounts("/proc/self/mountinfo");
  std::string line;
  bool hidden = false;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point != "/proc") continue;
    const bool invisible = line.find("hidepid=2") != std::string::npos ||
                           line.find("hidepid=invisible") != std::string::npos;
    const size_t gid_at = line.find(",gid=");
    bool exempt = false;
    if (gid_at != std::string::npos) {
      gid_t gid = 0;
      const char* begin = line.c_str() + gid_at + 5;
      std::from_chars(begin, line.c_str() + line.size(), gid);
      exempt = gid == ::getegid();
      std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
      const int count = ::getgroups(static_cast<int>(groups.size()), groups.data());
      for (int i = 0; i < count; ++i) exempt = exempt || groups[static_cast<size_t>(i)] == gid;
    }
    hidden = invisible && !exempt;  // the last mount on /proc is the one seen
  }
  return hidden;
}

}  // namespace

OpenFilesLook FindOpenFileHolders(const std::vector<std::string>& files) {
  OpenFilesLook look;
  const std::vector<FileKey> keys = KeysOf(files);
  if (keys.empty()) return look;
  DIR* stream = ::opendir("/proc");
  if (stream == nullptr) {
    look.NoTable = true;
    return look;
  }
  const int self = static_cast<int>(::getpid());
  while (const dirent* entry = ::readdir(stream)) {
    int pid = 0;
    if (!ParsePid(entry->d_name, pid) || pid == self) continue;
    if (!LookAtProcess(::dirfd(stream), pid, keys, look)) ++look.Unseen;
  }
  ::closedir(stream);
  look.OthersHidden = OthersHidden();
  std::stable_sort(look.Holders.begin(), look.Holders.end(),
                   [](const OpenFileHolder& a, const OpenFileHolder& b) {
                     return std::pair(a.File, a.Pid) < std::pair(b.File, b.Pid);
                   });
  return look;
}

}  // namespace brdshufl::host
