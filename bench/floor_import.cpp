// brdshufl_floor: the input and output that a crash-safe import with its undo material cannot do
// without, and nothing else; the benchmark's yardstick for the processor time of /C and /I.
//
//   brdshufl_floor UNDO_DIR [--read FILE]... FILE...
//
// Each FILE stands for a file the import changes, each --read FILE for one it only reads (the
// lists /O leaves for /I). In the order the import does it:
//   1. reads each --read FILE once, in 64 KiB reads;
//   2. creates UNDO_DIR and links each FILE into it under a numbered name;
//   3. writes the journal (UNDO_DIR/JOURNAL.TMP, one line per FILE), flushes it, renames it to
//      JOURNAL and flushes UNDO_DIR and its parent;
//   4. reads each FILE once and writes its bytes once into a new file beside it, in 64 KiB reads
//      and writes, starting the new file's writeback as soon as it is written;
//   5. flushes each new file, then appends to the journal that they are in place and flushes it;
//   6. renames each new file over its FILE, flushes each directory involved (those of the files
//      and the current directory, where the import leaves its map) and closes the journal with a
//      last flushed line.
// The new files hold the old bytes: the yardstick does the import's input and output, not its
// work on the records. Exit code 0, or 1 with a message when a step fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
  std::fprintf(stderr, "brdshufl_floor: %s %s: %s\n", what.c_str(), path.c_str(),
               std::strerror(errno));
  std::exit(1);
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("write", path);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// Reads `fd` to its end in 64 KiB reads; writes each chunk to `out` unless it is -1.
void Stream(int fd, int out, const std::string& path, std::vector<char>& buffer) {
  for (;;) {
    const ssize_t got = read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("read", path);
    }
    if (got == 0) return;
    if (out >= 0) WriteAll(out, buffer.data(), static_cast<size_t>(got), path);
  }
}

void FlushDirectory(const std::string& dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail("open", dir);
  if (fsync(fd) != 0) Fail("fsync", dir);
  close(fd);
}

void AddOnce(std::vector<std::string>& list, const std::string& item) {
  for (const std::string& known : list) {
    if (known == item) return;
  }
  list.push_back(item);
}

struct Replacement {
  std::string path;
  std::string fresh;
  int fd = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s UNDO_DIR [--read FILE]... FILE...\n", argv[0]);
    return 2;
  }
  const std::string undo_dir = argv[1];
  std::vector<std::string> reads;
  std::vector<Replacement> files;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--read") == 0 && i + 1 < argc) {
      reads.emplace_back(argv[++i]);
    } else {
      Replacement file;
      file.path = argv[i];
      file.fresh = DirectoryOf(file.path) + "/." + NameOf(file.path) + ".floor-new";
      files.push_back(file);
    }
  }
  std::vector<char> buffer(kChunk);

  for (const std::string& path : reads) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("open", path);
    Stream(fd, -1, path, buffer);
    close(fd);
  }

  if (mkdir(undo_dir.c_str(), 0700) != 0) Fail("mkdir", undo_dir);
  std::string journal_text = "FLOOR-UNDO 1\n";
  for (size_t i = 0; i < files.size(); ++i) {
    std::string number = std::to_string(i + 1);
    number.insert(0, number.size() < 3 ? 3 - number.size() : 0, '0');
    const std::string kept = undo_dir + "/" + number + "-" + NameOf(files[i].path);
    if (link(files[i].path.c_str(), kept.c_str()) != 0) Fail("link", files[i].path);
    journal_text += "replace " + files[i].path + " kept " + kept + "\n";
  }
  const std::string journal_temp = undo_dir + "/JOURNAL.TMP";
  const std::string journal_path = undo_dir + "/JOURNAL";
  const int journal =
      open(journal_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
  if (journal < 0) Fail("create", journal_temp);
  WriteAll(journal, journal_text.data(), journal_text.size(), journal_temp);
  if (fsync(journal) != 0) Fail("fsync", journal_temp);
  if (rename(journal_temp.c_str(), journal_path.c_str()) != 0) Fail("rename", journal_temp);
  FlushDirectory(undo_dir);
  FlushDirectory(DirectoryOf(undo_dir));

  for (Replacement& file : files) {
    const int in = open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("open", file.path);
    struct stat status {};
    if (fstat(in, &status) != 0) Fail("stat", file.path);
    file.fd =
        open(file.fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777);
    if (file.fd < 0) Fail("create", file.fresh);
    Stream(in, file.fd, file.path, buffer);
    close(in);
    if (sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) {
      Fail("sync_file_range", file.fresh);
    }
  }
  for (Replacement& file : files) {
    if (fsync(file.fd) != 0) Fail("fsync", file.fresh);
    close(file.fd);
  }
  const std::string replaced = "replaced\n";
  WriteAll(journal, replaced.data(), replaced.size(), journal_path);
  if (fsync(journal) != 0) Fail("fsync", journal_path);

  std::vector<std::string> dirs;
  for (const Replacement& file : files) {
    if (rename(file.fresh.c_str(), file.path.c_str()) != 0) Fail("rename", file.fresh);
    AddOnce(dirs, DirectoryOf(file.path));
  }
  AddOnce(dirs, ".");
  for (const std::string& dir : dirs) FlushDirectory(dir);
  const std::string complete = "complete\n";
  WriteAll(journal, complete.data(), complete.size(), journal_path);
  if (fsync(journal) != 0) Fail("fsync", journal_path);
  close(journal);
  return 0;
}
