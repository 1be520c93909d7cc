#include "driver/undo_material.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "core/exit_codes.h"
#include "host/disk.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/path.h"
#include "host/run_end.h"
#include "host/signals.h"

namespace brdshufl {
namespace {

constexpr std::string_view kDropSuffix = ".brdshufl-drop";
// The room asked for beyond the bytes counted: the journal, a directory, what a file system
// keeps for itself as files grow.
constexpr uint64_t kRoomMargin = 256 * 1024;

// The material directory of `inst`, resolved (its name as the directory holds it, when it
// exists). Throws RunError when the QuickBBS directory cannot be found.
std::string MaterialDirOf(const Installation& inst) {
  const host::HostPath path = inst.QuickDir.Join(kMaterialName);
  const host::ResolvedPath resolved = host::ResolvePath(path, "open");
  if (resolved.error != 0) throw RunError(resolved.error, "open " + path.text);
  return resolved.path;
}

std::string DropPathOf(const std::string& parent) {
  return parent + "/." + std::string(kMaterialName) + std::string(kDropSuffix);
}

host::EntryInfo InfoOf(const JournalFile& file) {
  host::EntryInfo info;
  info.mode = file.Mode;
  info.uid = file.Uid;
  info.gid = file.Gid;
  info.mtime_seconds = file.MtimeSeconds;
  info.mtime_nanoseconds = file.MtimeNanoseconds;
  return info;
}

uint64_t DeviceOf(const std::string& path) {
  const std::optional<host::EntryInfo> info = host::Inspect(path);
  return info ? info->device : 0;
}

uint64_t RoundUp(uint64_t bytes, uint64_t block) {
  return block == 0 ? bytes : (bytes + block - 1) / block * block;
}

// A copy is counted wherever a hard link may not be made: another file system than the
// material's, one that makes no links, or a file of another user, which protected hard links
// refuse.
bool NeedsCopy(const host::EntryInfo& file, const std::string& dir, uint64_t material_device) {
  return DeviceOf(dir) != material_device || host::LinkMayBeRefused(file.uid) ||
         host::LinksUnsupported(dir);
}

}  // namespace

uint64_t MaterialBytes(const Installation& inst, const ChangedFiles& files) {
  const uint64_t material_device = DeviceOf(host::ParentOf(MaterialDirOf(inst)));
  uint64_t bytes = 4096 + 512 * files.size();  // the journal
  for (const ChangedFile& file : files) {
    if (file.Kind != ChangeKind::kInstallation) continue;
    const std::string path = host::ReplacementFinalPath(file.Path);
    const std::optional<host::EntryInfo> info = path.empty() ? std::nullopt : host::Inspect(path);
    if (info && NeedsCopy(*info, host::ParentOf(path), material_device)) bytes += info->size;
  }
  return bytes;
}

UndoMaterial UndoMaterial::Find(const Installation& inst) {
  // A removal cut short: the material was already set aside, so it only wants finishing.
  const std::string drop = DropPathOf(host::ParentOf(MaterialDirOf(inst)));
  if (host::Inspect(drop)) host::EraseTree(drop);
  return Look(inst);
}

UndoMaterial UndoMaterial::Look(const Installation& inst) {
  UndoMaterial material;
  material.dir_ = MaterialDirOf(inst);
  material.parent_ = host::ParentOf(material.dir_);
  const std::optional<host::EntryInfo> info = host::Inspect(material.dir_);
  if (!info) return material;
  if (!info->directory || !host::Inspect(material.JournalPath())) {
    material.state_ = State::kUnarmed;
    return material;
  }
  JournalReading reading = DecodeJournal(host::ReadWholeFile(material.JournalPath()));
  if (!reading.ok) {
    material.state_ = State::kDamaged;
    material.problem_ = reading.problem;
    return material;
  }
  material.journal_ = std::move(reading.journal);
  material.state_ = material.journal_.Complete && !material.journal_.UndoStarted
                        ? State::kComplete
                        : State::kInterrupted;
  return material;
}

void UndoMaterial::Remove() {
  if (state_ == State::kNone) return;
  const std::string drop = DropPathOf(parent_);
  host::RenameEntry(dir_, drop);
  host::SyncDirectory(parent_);
  host::EraseTree(drop);
  state_ = State::kNone;
}

void UndoMaterial::Append(const std::vector<std::string>& bodies) {
  if (bodies.empty()) return;
  const JournalAppend append = EncodeAppend(journal_, bodies);
  host::AppendDurably(JournalPath(), append.text);
  journal_.Lines += append.lines;
}

namespace {

// The checksum of the bytes of `file` before the import, `size` bytes long: from the journal,
// else from its original; nullopt when the original is gone.
std::optional<uint64_t> ChecksumBefore(const UndoMaterial& material, const JournalFile& file) {
  if (file.Checksum) return file.Checksum;
  const std::string original = material.OriginalPath(file);
  const std::optional<host::EntryInfo> info = host::Inspect(original);
  if (!info || info->directory || info->size != file.Size) return std::nullopt;
  return host::DigestOf(original).checksum;
}

}  // namespace

FileState StateOf(const UndoMaterial& material, const JournalFile& file) {
  const std::optional<host::EntryInfo> info = host::Inspect(file.Path);
  if (info && info->directory) return FileState::kChanged;
  std::optional<uint64_t> checksum;  // of the file now, read once
  const auto holds = [&](uint64_t size, uint64_t sum) {
    if (info->size != size) return false;
    if (!checksum) checksum = host::DigestOf(file.Path).checksum;
    return *checksum == sum;
  };
  bool before = false;
  if (file.Kind == OriginalKind::kNone) {
    before = !info;
  } else if (info && info->size == file.Size) {
    if (const std::optional<uint64_t> sum = ChecksumBefore(material, file)) {
      before = holds(file.Size, *sum);
    } else {
      // Material of format 1 keeps no checksum of a linked original: one already put back is
      // known by its inode, as that format's undo knew it.
      before = material.journal().Format == 1 && file.Kind == OriginalKind::kLink &&
               info->device == file.Device && info->inode == file.Inode;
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
    host::EraseFile(file.Path);
    return;
  }
  // The original stays in the material until the material goes: a second name of it (a copy,
  // from another file system) is made beside the file and renamed over it, so that a crash
  // between the flushes of two directories can never lose it.
  const std::string original = material.OriginalPath(file);
  if (host::Inspect(file.Temp)) host::EraseFile(file.Temp);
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
    if (host::Inspect(temp)) host::EraseFile(temp);
  }
}

void CheckRoomForImport(Console& console, const Installation& inst, const ChangedFiles& files) {
  const std::string material_dir = MaterialDirOf(inst);
  const std::string parent = host::ParentOf(material_dir);
  if (const int error = host::DirectoryDosError(parent); error != 0) {
    throw RunError(error, "create " + material_dir);
  }
  struct Need {
    std::string dir;  // a directory on the file system, for the report
    uint64_t bytes = 0;
    uint64_t inodes = 0;
    uint64_t freed = 0;
  };
  std::map<uint64_t, Need> needs;  // by device
  const uint64_t material_device = DeviceOf(parent);
  needs[material_device].dir = parent;
  needs[material_device].bytes += kRoomMargin;
  needs[material_device].inodes += 3;
  for (const ChangedFile& file : files) {
    if (file.Kind == ChangeKind::kReport) continue;
    const std::string path = host::ReplacementFinalPath(file.Path);
    if (path.empty()) continue;  // the step's own check reports it
    const std::string dir = host::ParentOf(path);
    const std::optional<host::EntryInfo> info = host::Inspect(path);
    Need& need = needs[DeviceOf(dir)];
    if (need.dir.empty()) need.dir = dir;
    const uint64_t old_size = info ? info->size : 0;
    need.bytes += std::max(file.SizeBound, old_size) + 4096;
    need.inodes += 1;
    if (file.Kind == ChangeKind::kInstallation && info && NeedsCopy(*info, dir, material_device)) {
      needs[material_device].bytes += old_size + 4096;
      needs[material_device].inodes += 1;
    }
  }
  // Complete material of an earlier import goes before this import's is made.
  const UndoMaterial earlier = UndoMaterial::Look(inst);
  if (earlier.state() == UndoMaterial::State::kComplete) {
    for (const std::string& name : host::NamesIn(earlier.dir())) {
      const std::optional<host::EntryInfo> info = host::Inspect(earlier.dir() + "/" + name);
      if (info && info->links == 1) needs[material_device].freed += info->blocks * 512;
    }
  }
  for (const auto& [device, need] : needs) {
    const std::optional<host::Room> room = host::RoomOf(need.dir);
    if (!room) continue;  // a file system that cannot tell is taken at its word
    uint64_t bytes = need.bytes + need.bytes / 10;  // counted generously
    bytes = bytes > need.freed ? RoundUp(bytes - need.freed, room->block_size) : 0;
    if (bytes <= room->bytes && need.inodes <= room->inodes) continue;
    console.Beep();
    console.WriteLine();
    console.SetColour(kTitleColour);
    console.WriteLine("Not Enough Room On " + need.dir + " For The Import And Its Undo Material");
    console.SetColour(kNormalColour);
    console.WriteLine(std::to_string((bytes + 1023) / 1024) + " KiB Needed, " +
                      std::to_string(room->bytes / 1024) + " KiB Free");
    console.WriteLine("Please Correct Errors And Rerun");
    throw Halt{kExitNormal};
  }
}

ImportMaterial::ImportMaterial(const Installation& inst, const ChangedFiles& files,
                               const std::string& map) {
  const std::string dir = MaterialDirOf(inst);
  host::MakeDirectory(dir);
  try {
    Journal journal;
    journal.RunId = host::NewRunId();
    ChangedFiles all = files;
    all.push_back({inst.BrdShuflMapFile, ChangeKind::kInstallation});
    for (const ChangedFile& file : all) {
      if (file.Kind == ChangeKind::kReport) continue;
      const host::ResolvedPath resolved = host::ResolvePath(file.Path, "open");
      if (resolved.error != 0) throw RunError(resolved.error, "open " + file.Path.text);
      if (file.Kind == ChangeKind::kWorkFile) {
        journal.Temps.push_back(resolved.path);
        continue;
      }
      const std::string path = host::ReplacementFinalPath(file.Path);
      if (std::any_of(journal.Files.begin(), journal.Files.end(),
                      [&path](const JournalFile& seen) { return seen.Path == path; })) {
        continue;
      }
      JournalFile entry;
      entry.Path = path;
      entry.Temp = host::ReplacementTempPath(path);
      entry.IsMap = file.Path == inst.BrdShuflMapFile;
      if (const std::optional<host::EntryInfo> info = host::Inspect(path)) {
        char number[16];
        std::snprintf(number, sizeof number, "%03zu-", journal.Files.size() + 1);
        entry.Original = number + host::DosNameOf(path);
        entry.Size = info->size;
        entry.Mode = info->mode;
        entry.Uid = info->uid;
        entry.Gid = info->gid;
        entry.MtimeSeconds = info->mtime_seconds;
        entry.MtimeNanoseconds = info->mtime_nanoseconds;
        entry.Device = info->device;
        entry.Inode = info->inode;
        const std::string original = dir + "/" + entry.Original;
        if (host::TryLink(path, original) == 0) {
          entry.Kind = OriginalKind::kLink;
        } else {
          entry.Kind = OriginalKind::kCopy;
          entry.Checksum = host::CopyFile(path, original).Value();
        }
      }
      journal.Files.push_back(std::move(entry));
    }
    host::WriteFileDurably(dir + "/MAP", map);
    host::SyncDirectory(host::ParentOf(dir));
    host::WriteFileDurably(dir + "/JOURNAL", EncodeArmedJournal(journal));
    material_ = UndoMaterial::Find(inst);
  } catch (...) {
    const host::BreakShield shield;
    try {
      host::EraseTree(dir);
    } catch (...) {
      // Unarmed material is removed by the next run.
    }
    throw;
  }
}

void ImportMaterial::RecordReplacements(const std::vector<host::PendingReplacement>& pending) {
  std::vector<JournalFile>& files = material_.journal().Files;
  std::vector<std::string> bodies;
  std::vector<std::pair<JournalFile*, const host::PendingReplacement*>> recorded;
  for (const host::PendingReplacement& replacement : pending) {
    const auto found = std::find_if(files.begin(), files.end(), [&](const JournalFile& file) {
      return file.Path == replacement.target;
    });
    if (found == files.end()) {
      throw RunError(host::kAccessDenied, "journal " + replacement.target,
                     "The Import Would Change A File Its Undo Material Does Not Hold");
    }
    const std::optional<host::Digest>& before = replacement.before;
    bodies.push_back(ReplacedBody(static_cast<size_t>(found - files.begin()), replacement.size,
                                  replacement.checksum,
                                  before ? std::optional(before->size) : std::nullopt,
                                  before ? std::optional(before->checksum) : std::nullopt));
    recorded.emplace_back(&*found, &replacement);
  }
  material_.Append(bodies);
  for (auto [file, replacement] : recorded) {
    if (!file->Replaced && replacement->before && file->Kind != OriginalKind::kNone) {
      file->Size = replacement->before->size;
      file->Checksum = replacement->before->checksum;
    }
    file->NewSize = replacement->size;
    file->NewChecksum = replacement->checksum;
    file->Replaced = true;
  }
}

void ImportMaterial::MarkComplete() {
  material_.Append({std::string(kCompleteBody)});
  material_.journal().Complete = true;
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
    material_.Remove();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace brdshufl
