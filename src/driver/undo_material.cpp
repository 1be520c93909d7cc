#include "driver/undo_material.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "core/exit_codes.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/path.h"
#include "host/run_end.h"
#include "host/signals.h"
#include "host/users.h"

namespace brdshufl {
namespace {

constexpr std::string_view kDropSuffix = ".brdshufl-drop";
constexpr std::string_view kSetAsideSuffix = ".brdshufl-kept";
// The room asked for beyond the bytes counted: the journal, a directory, what a file system
// keeps for itself as files grow.
constexpr uint64_t kRoomMargin = 256 * 1024;
// The entries the material itself takes on its file system: its directory, the journal, the map.
constexpr uint64_t kMaterialEntries = 3;
// What each new file or copy may take beyond its bytes: its last block, partly used.
constexpr uint64_t kBlockSlack = 4096;
// The room asked for is the count and a tenth more.
constexpr uint64_t kRoomGenerosity = 10;
// The journal as the preview counts it: its heading and count line, and a line for each file.
constexpr uint64_t kJournalBaseBytes = 4096;
constexpr uint64_t kJournalBytesPerFile = 512;
constexpr uint64_t kKiB = 1024;

// The material directory of `inst`, resolved (its name as the directory holds it, when it
// exists). Throws RunError when the QuickBBS directory cannot be found.
std::string MaterialDirOf(const Installation& inst) {
  const host::HostPath path = inst.QuickDir.Join(kMaterialName);
  const host::ResolvedPath resolved = host::ResolvePath(path, "open");
  if (resolved.Error != 0) throw RunError(resolved.Error, "open " + path.Text);
  return resolved.Path;
}

// The set-aside name lies in the same directory as the material, so one rename moves it there and
// one directory flush makes that durable.
std::string DropPathOf(const std::string& parent) {
  return parent + "/." + std::string(kMaterialName) + std::string(kDropSuffix);
}

std::string SetAsidePathOf(const std::string& parent) {
  return parent + "/." + std::string(kMaterialName) + std::string(kSetAsideSuffix);
}

// Renames the material directory `dir` aside and flushes its directory, so that a crash part
// way never leaves what looks like material, then erases it.
void EraseMaterialDir(const std::string& dir) {
  const std::string parent = host::ParentOf(dir);
  const std::string drop = DropPathOf(parent);
  host::RenameEntry(dir, drop);
  host::SyncDirectory(parent);
  host::RemoveTree(drop);
}

// "permission denied" as "Permission Denied".
std::string TitleCase(std::string_view words) {
  std::string out(words);
  for (size_t i = 0; i < out.size(); ++i) {
    if ((i == 0 || out[i - 1] == ' ' || out[i - 1] == '/') && out[i] >= 'a' && out[i] <= 'z') {
      out[i] = static_cast<char>(out[i] - 'a' + 'A');
    }
  }
  return out;
}

// The DOS error number of host error `err` met while looking at the material.
int LookError(int err) { return host::DosErrorFromErrno(err, host::IoKind::kRead); }

// The facts of a file that its journal entry keeps, both ways: what the import found, and what
// an undo gives the file back (its mode, owner, group and time).
void KeepFacts(JournalFile& file, const host::EntryInfo& info) {
  file.Size = info.Size;
  file.Mode = info.Mode;
  file.Uid = info.Uid;
  file.Gid = info.Gid;
  file.MtimeSeconds = info.MtimeSeconds;
  file.MtimeNanoseconds = info.MtimeNanoseconds;
  file.Device = info.Device;
  file.Inode = info.Inode;
}

host::EntryInfo InfoOf(const JournalFile& file) {
  host::EntryInfo info;
  info.Mode = file.Mode;
  info.Uid = file.Uid;
  info.Gid = file.Gid;
  info.MtimeSeconds = file.MtimeSeconds;
  info.MtimeNanoseconds = file.MtimeNanoseconds;
  return info;
}

uint64_t DeviceOf(const std::string& path) {
  const std::optional<host::EntryInfo> info = host::Inspect(path);
  return info ? info->Device : 0;
}

// For example, 5000 bytes in blocks of 4096 give (5000 + 4095) / 4096 = 2 blocks, 8192 bytes. A
// block size of 0 leaves the number as it is instead of dividing by it.
uint64_t RoundUp(uint64_t bytes, uint64_t block) {
  return block == 0 ? bytes : (bytes + block - 1) / block * block;
}

// A copy is counted wherever a hard link may not be made: another file system than the
// material's, one that makes no links, or a file of another user, which protected hard links
// refuse.
// `dir_device` is the device of the file's directory `dir`.
bool NeedsCopy(const host::EntryInfo& file, const std::string& dir, uint64_t dir_device,
               uint64_t material_device) {
  return dir_device != material_device || host::LinkMayBeRefused(file.Uid) ||
         host::LinksUnsupported(dir);
}

// A file an import replaces, as the count of its room sees it.
struct ReplacedFile {
  std::string Dir;         // its directory, resolved
  uint64_t Device = 0;     // the device of its directory
  uint64_t OldSize = 0;    // its bytes now (0 when it does not exist yet)
  uint64_t SizeBound = 0;  // the most its new bytes can be
  bool Copied = false;     // its original goes into the material as a copy, of old_size bytes
};

// Calls `visit` with each file of `files` that the import replaces, of the kinds `kinds`, in
// order: the one count of the room, for the preview and for the check before the import. A
// file whose path does not resolve is left to its step's own check. Each directory's device is
// asked once.
template <typename Visit>
void ForEachReplaced(const ChangedFiles& files, std::initializer_list<ChangeKind> kinds,
                     uint64_t material_device, Visit visit) {
  std::map<std::string, uint64_t> devices;
  for (const ChangedFile& file : files) {
    if (std::find(kinds.begin(), kinds.end(), file.Kind) == kinds.end()) continue;
    const std::string path = host::ReplacementFinalPath(file.Path);
    if (path.empty()) continue;
    ReplacedFile replaced{host::ParentOf(path), 0, 0, file.SizeBound, false};
    const auto [known, added] = devices.try_emplace(replaced.Dir, 0);
    if (added) known->second = DeviceOf(replaced.Dir);
    replaced.Device = known->second;
    // Nothing has changed yet: what the run's opens told of a file counts as well as a look now.
    if (const std::optional<host::EntryInfo> info = host::InspectAsOpened(path)) {
      replaced.OldSize = info->Size;
      replaced.Copied = file.Kind == ChangeKind::kInstallation &&
                        NeedsCopy(*info, replaced.Dir, replaced.Device, material_device);
    }
    visit(replaced);
  }
}

}  // namespace

uint64_t MaterialBytes(const Installation& inst, const ChangedFiles& files) {
  const uint64_t material_device = DeviceOf(host::ParentOf(MaterialDirOf(inst)));
  uint64_t bytes = kJournalBaseBytes + kJournalBytesPerFile * files.size();
  ForEachReplaced(files, {ChangeKind::kInstallation}, material_device,
                  [&](const ReplacedFile& file) {
                    if (file.Copied) bytes += file.OldSize;
                  });
  return bytes;
}

UndoMaterial UndoMaterial::TidyAndLook(const Installation& inst) {
  // A removal cut short: the material was already set aside, so it only wants finishing.
  const std::string dir = MaterialDirOf(inst);
  const std::string drop = DropPathOf(host::ParentOf(dir));
  if (host::Inspect(drop)) host::RemoveTree(drop);
  if (host::Inspect(SetAsidePathOf(host::ParentOf(dir)))) {
    UndoMaterial current = Look(inst, Use::kTake);
    switch (current.state()) {
      case State::kComplete:
        EraseSetAside(dir);  // the import it gave way to completed
        break;
      case State::kUnarmed:
        current.Remove();
        [[fallthrough]];
      case State::kNone:
        BringBackSetAside(dir);  // the import it gave way to changed nothing
        break;
      case State::kInterrupted:  // it comes back once the import is put back
      case State::kDamaged:
      case State::kUnreadable:
        return current;
    }
  }
  return Look(inst, Use::kTake);
}

UndoMaterial& UndoMaterial::Unreadable(int dos_error, std::optional<uint32_t> owner) {
  state_ = State::kUnreadable;
  error_ = dos_error;
  reason_ = TitleCase(host::DosErrorReason(dos_error));
  owner_ = owner ? host::UserNameOf(*owner) : std::string();
  return *this;
}

UndoMaterial UndoMaterial::Look(const Installation& inst, Use use) {
  UndoMaterial material;
  material.dir_ = MaterialDirOf(inst);
  material.parent_ = host::ParentOf(material.dir_);
  const host::EntryLookup dir = host::LookUp(material.dir_);
  if (dir.Missing) return material;
  if (!dir.Info) return material.Unreadable(LookError(dir.Error), std::nullopt);
  const uint32_t owner = dir.Info->Uid;
  // A run that takes the material must be able to set it aside and erase it whole.
  if (use == Use::kTake && dir.Info->Directory) {
    if (const int err = host::DirectoryAccessError(material.dir_); err != 0) {
      return material.Unreadable(LookError(err), owner);
    }
  }
  const host::EntryLookup journal = host::LookUp(material.JournalPath());
  if (!dir.Info->Directory || journal.Missing) {
    if (dir.Info->Directory) {
      try {
        host::NamesIn(material.dir_);  // removed only once it has been read whole
      } catch (const RunError& failure) {
        return material.Unreadable(failure.code(), owner);
      }
    }
    material.state_ = State::kUnarmed;
    return material;
  }
  if (!journal.Info) return material.Unreadable(LookError(journal.Error), owner);
  material.journal_owner_ = journal.Info->Uid;
  std::string text;
  try {
    text = host::ReadWholeFile(material.JournalPath());
  } catch (const RunError& failure) {
    return material.Unreadable(failure.code(), owner);
  }
  JournalReading reading = DecodeJournal(text);
  if (!reading.Ok) {
    material.state_ = State::kDamaged;
    material.problem_ = reading.Problem;
    return material;
  }
  material.journal_ = std::move(reading.Journal);
  material.state_ = material.journal_.Complete && !material.journal_.UndoStarted
                        ? State::kComplete
                        : State::kInterrupted;
  return material;
}

void UndoMaterial::Remove() {
  if (state_ == State::kNone) return;
  EraseMaterialDir(dir_);
  state_ = State::kNone;
}

void UndoMaterial::Append(const std::vector<std::string>& bodies) {
  if (bodies.empty()) return;
  const JournalAppend append = EncodeAppend(journal_, bodies);
  host::AppendDurably(JournalPath(), append.Text);
  journal_.Lines += append.Lines;
}

namespace {

// The checksum of the bytes of `file` before the import, `size` bytes long: from the journal,
// else from its original; nullopt when the original is gone.
std::optional<uint64_t> ChecksumBefore(const UndoMaterial& material, const JournalFile& file) {
  if (file.Checksum) return file.Checksum;
  const std::string original = material.OriginalPath(file);
  const std::optional<host::EntryInfo> info = host::Inspect(original);
  if (!info || info->Directory || info->Size != file.Size) return std::nullopt;
  return host::DigestOf(original).Checksum;
}

}  // namespace

void UndoMaterial::SetAside() {
  host::RenameEntry(dir_, SetAsidePathOf(parent_));
  host::SyncDirectory(parent_);
  state_ = State::kNone;
}

bool UndoMaterial::BringBackSetAside(const std::string& dir) {
  const std::string parent = host::ParentOf(dir);
  const std::string kept = SetAsidePathOf(parent);
  if (!host::Inspect(kept)) return false;
  host::RenameEntry(kept, dir);
  host::SyncDirectory(parent);
  return true;
}

bool UndoMaterial::EraseSetAside(const std::string& dir) {
  const std::string kept = SetAsidePathOf(host::ParentOf(dir));
  if (!host::Inspect(kept)) return false;
  EraseMaterialDir(kept);
  return true;
}

std::vector<std::string> UnreadableLines(const UndoMaterial& material) {
  std::string what = std::string(kMaterialName) + " Cannot Be Read: " + material.reason();
  if (!material.owner().empty()) what += "; It Belongs To " + material.owner();
  return {what, "Run BRDSHUFL As That User"};
}

std::vector<std::string> UntrustedJournalProblems(const UndoMaterial& material,
                                                  const std::vector<std::string>& dirs) {
  std::vector<std::string> problems;
  const auto require_inside = [&](const std::string& path) {
    if (std::find(dirs.begin(), dirs.end(), host::ParentOf(path)) != dirs.end() &&
        path.find("/../") == std::string::npos && !path.ends_with("/..")) {
      return;
    }
    problems.push_back(path + " Lies Outside The Installation's Directories");
  };
  const Journal& journal = material.journal();
  for (const JournalFile& file : journal.Files) {
    require_inside(file.Path);
    require_inside(file.Temp);
    if (file.Kind == OriginalKind::kNone) continue;
    const std::string original = material.OriginalPath(file);
    if (file.Original.find('/') != std::string::npos || file.Original == ".." ||
        (host::Inspect(original) && !host::IsPlainFile(original))) {
      problems.push_back("The Original Of " + file.Path + " Is Not A Plain File Of " +
                         material.dir());
    }
  }
  for (const std::string& temp : journal.Temps) require_inside(temp);
  return problems;
}

FileState StateOf(const UndoMaterial& material, const JournalFile& file) {
  const std::optional<host::EntryInfo> info = host::Inspect(file.Path);
  if (info && info->Directory) return FileState::kChanged;
  std::optional<uint64_t> checksum;  // of the file now, read once
  const auto holds = [&](uint64_t size, uint64_t sum) {
    if (info->Size != size) return false;
    if (!checksum) checksum = host::DigestOf(file.Path).Checksum;
    return *checksum == sum;
  };
  bool before = false;
  if (file.Kind == OriginalKind::kNone) {
    before = !info;
  } else if (info && info->Size == file.Size) {
    if (const std::optional<uint64_t> sum = ChecksumBefore(material, file)) {
      before = holds(file.Size, *sum);
    } else {
      // Material of format 1 keeps no checksum of a linked original: one already put back is
      // known by its inode, as that format's undo knew it.
      before = material.journal().Format == 1 && file.Kind == OriginalKind::kLink &&
               info->Device == file.Device && info->Inode == file.Inode;
    }
  }
  const bool after = info && file.Replaced && holds(file.NewSize, file.NewChecksum);
  // New bytes that equal the old ones are put back all the same while the original is there,
  // for the file's inode, mode, owner and time.
  if (before && after) {
    return host::Inspect(material.OriginalPath(file)) ? FileState::kAfter : FileState::kBefore;
  }
  if (before) return FileState::kBefore;
  return after ? FileState::kAfter : FileState::kChanged;
}

void PutBack(const UndoMaterial& material, const JournalFile& file) {
  const std::string dir = host::ParentOf(file.Path);
  if (file.Kind == OriginalKind::kNone) {
    host::RemoveFileIfThere(file.Path);
    return;
  }
  // The original stays in the material until the material goes: a second name of it (a copy,
  // from another file system) is made beside the file and renamed over it, so that a crash
  // between the flushes of two directories can never lose it.
  const std::string original = material.OriginalPath(file);
  if (host::Inspect(file.Temp)) host::RemoveFileIfThere(file.Temp);
  if (DeviceOf(material.dir()) != DeviceOf(dir) || host::TryLink(original, file.Temp) != 0) {
    host::CopyFile(original, file.Temp);
  }
  host::SetEntryInfo(file.Temp, InfoOf(file));
  host::RenameEntry(file.Temp, file.Path);
}

void SyncPutBack(const UndoMaterial& material, const std::vector<const JournalFile*>& files) {
  std::vector<std::string> dirs;
  for (const JournalFile* file : files) {
    const std::string dir = host::ParentOf(file->Path);
    if (std::find(dirs.begin(), dirs.end(), dir) == dirs.end()) dirs.push_back(dir);
  }
  for (const std::string& dir : dirs) host::SyncDirectory(dir);
  host::SyncDirectory(material.dir());
}

void EraseTemporaryFiles(const Journal& journal) {
  std::vector<std::string> temps = journal.Temps;
  for (const JournalFile& file : journal.Files) temps.push_back(file.Temp);
  for (const std::string& temp : temps) {
    if (host::Inspect(temp)) host::RemoveFileIfThere(temp);
  }
}

namespace {

// The room an import needs on one file system.
struct Need {
  std::string Dir;  // a directory on the file system, for the report
  uint64_t Bytes = 0;
  uint64_t Inodes = 0;
};

// The room of each file system an import that changes `files` writes to, by device: the
// material on that of `material_parent` (the QuickBBS directory), each new file beside the file
// it replaces, and a copy of each original that cannot be a hard link.
std::map<uint64_t, Need> NeedsOf(const std::string& material_parent, const ChangedFiles& files) {
  std::map<uint64_t, Need> needs;
  const uint64_t material_device = DeviceOf(material_parent);
  Need& material = needs[material_device];
  material.Dir = material_parent;
  material.Bytes += kRoomMargin;
  material.Inodes += kMaterialEntries;
  ForEachReplaced(files, {ChangeKind::kInstallation, ChangeKind::kWorkFile}, material_device,
                  [&](const ReplacedFile& file) {
                    Need& need = needs[file.Device];
                    if (need.Dir.empty()) need.Dir = file.Dir;
                    need.Bytes += std::max(file.SizeBound, file.OldSize) + kBlockSlack;
                    need.Inodes += 1;
                    if (file.Copied) {
                      needs[material_device].Bytes += file.OldSize + kBlockSlack;
                      needs[material_device].Inodes += 1;
                    }
                  });
  return needs;
}

[[noreturn]] void RefuseNoRoom(Console& console, const Need& need, uint64_t bytes,
                               const host::Room& room) {
  console.Beep();
  console.WriteLine();
  console.SetColour(kTitleColour);
  console.WriteLine("Not Enough Room On " + need.Dir + " For The Import And Its Undo Material");
  console.SetColour(kNormalColour);
  console.WriteLine(std::to_string((bytes + kKiB - 1) / kKiB) + " KiB Needed, " +
                    std::to_string(room.Bytes / kKiB) + " KiB Free");
  console.WriteLine("Please Correct Errors And Rerun");
  throw Halt{kExitNormal};
}

}  // namespace

void CheckRoomForImport(Console& console, const Installation& inst, const ChangedFiles& files) {
  const std::string material_dir = MaterialDirOf(inst);
  const std::string parent = host::ParentOf(material_dir);
  if (const int error = host::DirectoryDosError(parent); error != 0) {
    throw RunError(error, "create " + material_dir);
  }
  for (const auto& [device, need] : NeedsOf(parent, files)) {
    const std::optional<host::Room> room = host::RoomOf(need.Dir);
    if (!room) continue;  // a file system that cannot tell is taken at its word
    const uint64_t bytes = RoundUp(need.Bytes + need.Bytes / kRoomGenerosity, room->BlockSize);
    if (bytes > room->Bytes || need.Inodes > room->Inodes)
      RefuseNoRoom(console, need, bytes, *room);
  }
}

namespace {

// The journal entry of the installation file `path` (resolved), its original kept in the
// material directory `dir` as the `number`-th file: a hard link where one can be made, else a
// copy. A file that does not exist yet has no original.
JournalFile KeepOriginal(const std::string& dir, const std::string& path, size_t number) {
  JournalFile entry;
  entry.Path = path;
  entry.Temp = host::ReplacementTempPath(path);
  const std::optional<host::EntryInfo> info = host::Inspect(path);
  if (!info) return entry;
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%03zu-", number);
  entry.Original = prefix + host::DosNameOf(path);
  KeepFacts(entry, *info);
  const std::string original = dir + "/" + entry.Original;
  if (host::TryLink(path, original) == 0) {
    entry.Kind = OriginalKind::kLink;
  } else {
    entry.Kind = OriginalKind::kCopy;
    entry.Checksum = host::CopyFile(path, original).Value();
  }
  return entry;
}

// The armed journal of an import that changes `files` and BRDSHUFL.MAP, each original kept in
// the material directory `dir` as it goes; a file named twice is kept once. Throws RunError.
Journal KeepOriginals(const Installation& inst, const ChangedFiles& files, const std::string& dir) {
  Journal journal;
  journal.RunId = host::NewRunId();
  ChangedFiles all = files;
  all.push_back({inst.BrdShuflMapFile, ChangeKind::kInstallation});
  for (const ChangedFile& file : all) {
    if (file.Kind == ChangeKind::kReport) continue;
    const host::ResolvedPath resolved = host::ResolvePath(file.Path, "open");
    if (resolved.Error != 0) throw RunError(resolved.Error, "open " + file.Path.Text);
    if (file.Kind == ChangeKind::kWorkFile) {
      journal.Temps.push_back(resolved.Path);
      continue;
    }
    const std::string path = host::ReplacementFinalPath(file.Path);
    if (std::any_of(journal.Files.begin(), journal.Files.end(),
                    [&path](const JournalFile& seen) { return seen.Path == path; })) {
      continue;
    }
    JournalFile entry = KeepOriginal(dir, path, journal.Files.size() + 1);
    entry.IsMap = file.Path == inst.BrdShuflMapFile;
    journal.Files.push_back(std::move(entry));
  }
  return journal;
}

}  // namespace

ImportMaterial::ImportMaterial(const Installation& inst, const ChangedFiles& files,
                               const std::string& map) {
  const std::string dir = MaterialDirOf(inst);
  try {
    host::MakeDirectory(dir);
    const Journal journal = KeepOriginals(inst, files, dir);
    host::WriteFileDurably(dir + "/MAP", map);
    host::SyncDirectory(host::ParentOf(dir));
    host::WriteFileDurably(dir + "/JOURNAL", EncodeArmedJournal(journal));
    material_ = UndoMaterial::TidyAndLook(inst);
    if (material_.state() != UndoMaterial::State::kInterrupted) {
      throw RunError(material_.state() == UndoMaterial::State::kUnreadable ? material_.error()
                                                                           : host::kHardwareFailure,
                     "read " + material_.JournalPath());
    }
  } catch (...) {
    const host::BreakShield shield;
    try {
      host::RemoveTree(dir);
      UndoMaterial::BringBackSetAside(dir);
    } catch (...) {
      // Unarmed material is removed, and the earlier brought back, by the next run.
    }
    throw;
  }
}

namespace {

// The first of `items` with each path `path_of` gives, by path: a lookup per file instead of a
// search through all of them.
template <typename Item, typename PathOf>
std::unordered_map<std::string_view, Item*> ByPath(std::span<Item> items, PathOf path_of) {
  std::unordered_map<std::string_view, Item*> by_path;
  by_path.reserve(items.size());
  for (Item& item : items) by_path.try_emplace(path_of(item), &item);
  return by_path;
}

template <typename Item>
Item* Find(const std::unordered_map<std::string_view, Item*>& by_path, std::string_view path) {
  const auto found = by_path.find(path);
  return found == by_path.end() ? nullptr : found->second;
}

// The files of a journal by path.
using FilesByPath = std::unordered_map<std::string_view, JournalFile*>;

FilesByPath FilesOf(std::vector<JournalFile>& files) {
  return ByPath(std::span(files),
                [](const JournalFile& file) -> std::string_view { return file.Path; });
}

JournalFile& RequireFileOf(const FilesByPath& files, const std::string& target) {
  JournalFile* file = Find(files, target);
  if (file == nullptr) {
    throw RunError(host::kAccessDenied, "journal " + target,
                   "The Import Would Change A File Its Undo Material Does Not Hold");
  }
  return *file;
}

}  // namespace

std::vector<std::string> ImportMaterial::UnchangedTargets(const host::ReplacementGroup& group) {
  const auto kept_files =
      ByPath(std::span(group.unchanged()),
             [](const host::UnchangedFile& u) -> std::string_view { return u.Target; });
  const auto pending =
      ByPath(std::span(group.pending()),
             [](const host::PendingReplacement& p) -> std::string_view { return p.Target; });
  std::vector<std::string> unchanged;
  for (JournalFile& file : material_.journal().Files) {
    if (file.Kind == OriginalKind::kNone) continue;
    if (const host::UnchangedFile* kept = Find(kept_files, file.Path)) {
      file.Size = kept->Bytes.Size;
      file.Checksum = kept->Bytes.Checksum;
      unchanged.push_back(file.Path);
      continue;
    }
    const host::PendingReplacement* replacement = Find(pending, file.Path);
    // The bytes before are those the file held as it was to be replaced.
    if (replacement == nullptr || !replacement->Before ||
        replacement->Before->Size != replacement->Size ||
        replacement->Before->Checksum != replacement->Checksum) {
      continue;
    }
    file.Size = replacement->Before->Size;
    file.Checksum = replacement->Before->Checksum;
    unchanged.push_back(file.Path);
  }
  return unchanged;
}

void ImportMaterial::RecordReplacements(const std::vector<host::PendingReplacement>& pending,
                                        const std::vector<std::string>& unchanged) {
  std::vector<JournalFile>& files = material_.journal().Files;
  const FilesByPath by_path = FilesOf(files);
  const auto index_of = [&files](const JournalFile& file) {
    return static_cast<size_t>(&file - files.data());
  };
  std::vector<std::string> bodies;
  bodies.reserve(unchanged.size() + pending.size());
  std::vector<JournalFile*> kept;
  kept.reserve(unchanged.size());
  for (const std::string& target : unchanged) {
    JournalFile& file = RequireFileOf(by_path, target);
    bodies.push_back(UnchangedBody(index_of(file), file.Size, *file.Checksum));
    kept.push_back(&file);
  }
  std::vector<std::pair<JournalFile*, const host::PendingReplacement*>> recorded;
  recorded.reserve(pending.size());
  for (const host::PendingReplacement& replacement : pending) {
    JournalFile& file = RequireFileOf(by_path, replacement.Target);
    const std::optional<host::Digest>& before = replacement.Before;
    bodies.push_back(ReplacedBody(index_of(file), replacement.Size, replacement.Checksum,
                                  before ? std::optional(before->Size) : std::nullopt,
                                  before ? std::optional(before->Checksum) : std::nullopt));
    recorded.emplace_back(&file, &replacement);
  }
  material_.Append(bodies);
  for (JournalFile* file : kept) file->Unchanged = true;
  for (auto [file, replacement] : recorded) {
    if (!file->Replaced && replacement->Before && file->Kind != OriginalKind::kNone) {
      file->Size = replacement->Before->Size;
      file->Checksum = replacement->Before->Checksum;
    }
    file->NewSize = replacement->Size;
    file->NewChecksum = replacement->Checksum;
    file->Replaced = true;
  }
}

bool ImportMaterial::MarkComplete() {
  material_.Append({std::string(kCompleteBody)});
  material_.journal().Complete = true;
  return UndoMaterial::EraseSetAside(material_.dir());
}

bool ImportMaterial::Withdraw() {
  const std::string dir = material_.dir();
  material_.Remove();
  return UndoMaterial::BringBackSetAside(dir);
}

bool ImportMaterial::RollBack() noexcept {
  const host::BreakShield shield;
  try {
    material_.Append({std::string(kUndoBody)});
    const std::vector<JournalFile>& files = material_.journal().Files;
    std::vector<const JournalFile*> put_back;
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
      const bool created = file->Kind == OriginalKind::kNone && host::Inspect(file->Path);
      if (!file->Replaced && !created) continue;
      PutBack(material_, *file);
      put_back.push_back(&*file);
    }
    EraseTemporaryFiles(material_.journal());
    SyncPutBack(material_, put_back);
    const std::string dir = material_.dir();
    material_.Remove();
    UndoMaterial::BringBackSetAside(dir);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace brdshufl
