#include "menus/menu_step.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/exit_codes.h"
#include "host/directory.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
#include "host/file_seam.h"
#include "host/record_file.h"
#include "host/run_end.h"
#include "menus/menu_record.h"
#include "menus/menu_reports.h"
#include "menus/menu_rules.h"

namespace brdshufl {
namespace {

// An earlier report must take a new block: it opens for writing when it exists (with `access`
// kAskWrite, the host is only asked).
void RequireReportWritable(const host::HostPath& report, host::RecordAccess access) {
  host::FileHandle file;
  const host::FileHandle::Access mode = access == host::RecordAccess::kAskWrite
                                            ? host::FileHandle::Access::kAskWrite
                                            : host::FileHandle::Access::kAppend;
  const int error = host::FileHandle::Open(report, mode, file);
  // A report that does not exist yet is no obstacle, so this one error passes; any other ends the
  // run.
  if (error == host::kFileNotFound) return;
  if (error != 0) throw RunError(error, host::FileLocation("create", report));
  file.Close();
}

// Makes sure that the menu file `path` opens with `access`, and returns its bytes when they fit
// in `room`, taking them from it; nullopt when they do not. Throws RunError.
std::optional<KeptMenuBytes> OpenAndKeep(const host::HostPath& path, host::RecordAccess access,
                                         uint64_t& room) {
  host::FileHandle file;
  if (const int error = host::FileHandle::Open(path, host::FileAccessOf(access), file);
      error != 0) {
    throw RunError(error, host::FileLocation("open", path));
  }
  std::optional<KeptMenuBytes> kept;
  if (const uint64_t size = file.Size(); size <= room) {
    kept.emplace();
    kept->Size = static_cast<size_t>(size);
    kept->Bytes = std::make_unique_for_overwrite<uint8_t[]>(kept->Size);
    if (size > 0) {
      // One read of the host, one file operation for the fault seam, as a record file's.
      if (const int injected = host::BeginFileOperation("read", file.path().Text); injected != 0) {
        file.Fail("read", injected, host::IoKind::kRead);
      }
      file.ReadAt(0, std::span(kept->Bytes.get(), kept->Size));
    }
    room -= size;
  }
  file.Close();
  return kept;
}

// The bytes the preflight kept of entry `index` of `found`, if any.
const std::optional<KeptMenuBytes>& KeptBytes(const MenuFiles& found, size_t index) {
  static const std::optional<KeptMenuBytes> not_kept;
  return index < found.Kept.size() ? found.Kept[index] : not_kept;
}

// The records of one menu file, from the bytes the preflight kept or else from the file itself.
class MenuRecords {
 public:
  // Opens the file `path` with `access` unless `kept` holds its bytes. Throws RunError.
  MenuRecords(const host::HostPath& path, const std::optional<KeptMenuBytes>& kept,
              host::RecordAccess access) {
    if (kept) {
      kept_ = kept->View();
    } else {
      file_.emplace(host::RecordFile::Open(path, MenuRecord::kSize, access));
    }
  }

  uint64_t Count() { return file_ ? file_->Count() : kept_.size() / MenuRecord::kSize; }

  // Reads record `index`, below Count(). Throws RunError.
  void Read(uint64_t index, MenuRecord& record) {
    if (file_) return file_->Read(index, record.Bytes);
    std::copy_n(kept_.subspan(static_cast<size_t>(index) * MenuRecord::kSize).begin(),
                MenuRecord::kSize, record.Bytes.begin());
  }

  // The bytes after the last whole record. Throws RunError.
  std::vector<uint8_t> TrailingBytes() {
    if (file_) return file_->ReadTrailingBytes();
    const auto tail = kept_.last(kept_.size() % MenuRecord::kSize);
    return {tail.begin(), tail.end()};
  }

  // Closes the file, when one was opened. Throws RunError.
  void Close() {
    if (file_) file_->Close();
  }

 private:
  std::span<const uint8_t> kept_;
  std::optional<host::RecordFile> file_;
};

// Calls `on_record(index, record, verdict, entry)` for each whole record of the menu file
// `records`, named `name`, in order: the record as read, what the rules make of it, and what a
// report shows of it.
template <typename OnRecord>
void WalkMenuFile(MenuRecords& records, std::string_view name, const MenuAreas& areas,
                  OnRecord on_record) {
  const uint64_t count = records.Count();
  MenuRecord record;
  for (uint64_t index = 0; index < count; ++index) {
    records.Read(index, record);
    const MenuVerdict verdict = ExamineMenuRecord(record, areas);
    const MenuReportEntry entry{name, index, record.MenuType(), ReportedData(record, verdict)};
    on_record(index, record, verdict, entry);
  }
}

// The record the rules make of `record`: the renumbered one, or the record as it is.
const MenuRecord& Kept(const MenuRecord& record, const MenuVerdict& verdict) {
  return verdict.Rewrite ? verdict.Renumbered : record;
}

// Whether the record the rules make of `record` differs from it; only a renumbered one can.
bool Changes(const MenuRecord& record, const MenuVerdict& verdict) {
  return verdict.Rewrite && verdict.Renumbered.Bytes != record.Bytes;
}

// The replacement of the menu file `path` begun at record `index`, the first that changes: the
// records before it copied as they are.
host::RecordFile BeginRewrite(const host::HostPath& path, MenuRecords& records, uint64_t index) {
  host::RecordFile rewritten = host::RecordFile::CreateReplacement(path, MenuRecord::kSize);
  MenuRecord before;
  for (uint64_t i = 0; i < index; ++i) {
    records.Read(i, before);
    rewritten.Append(before.Bytes);
  }
  return rewritten;
}

// A menu file in which no record changes is left alone; one in which a record changes takes its
// new records whole, its bytes after the last whole record carried after them.
void RenumberMenuFile(const host::HostPath& path, MenuRecords& records, std::string_view name,
                      const MenuAreas& areas, MenuReports& reports) {
  std::optional<host::RecordFile> rewritten;
  WalkMenuFile(records, name, areas,
               [&](uint64_t index, const MenuRecord& record, const MenuVerdict& verdict,
                   const MenuReportEntry& entry) {
                 for (int i = 0; i < verdict.ObsoleteReports; ++i) {
                   reports.ReportObsoleteMenuRecord(entry);
                 }
                 if (verdict.Fault != MenuFault::kNone)
                   reports.ReportMenuError(verdict.Rule, entry);
                 const MenuRecord& kept = Kept(record, verdict);
                 if (!rewritten && Changes(record, verdict)) {
                   rewritten = BeginRewrite(path, records, index);
                 }
                 if (rewritten) rewritten->Append(kept.Bytes);
               });
  if (rewritten) {
    rewritten->AppendTrailingBytes(records.TrailingBytes());
    rewritten->Commit();
  }
  records.Close();
}

// What the plan notes of a record of a kept file: whether it is reported or changes.
std::optional<PlannedMenuRecord> PlannedRecord(uint64_t index, const MenuVerdict& verdict,
                                               bool changes) {
  if (verdict.ObsoleteReports == 0 && verdict.Fault == MenuFault::kNone && !changes) {
    return std::nullopt;
  }
  return PlannedMenuRecord{static_cast<uint32_t>(index), verdict.Rule, verdict.Fault,
                           static_cast<uint8_t>(verdict.ObsoleteReports), changes};
}

// Appends the whole records `records` to `file`, a window at a time: the writes of the host come
// where appending them one by one would make them.
void AppendWholeRecords(host::RecordFile& file, std::span<const uint8_t> records) {
  while (!records.empty()) {
    const std::span<uint8_t> room = file.AppendRecords(records.size() / MenuRecord::kSize);
    std::copy_n(records.begin(), room.size(), room.begin());
    records = records.subspan(room.size());
  }
}

// RenumberMenuFile for the kept bytes `bytes` of the file, with what the plan found in them:
// the same reports and the same new file, in the same order, the other records not examined
// again.
void ReplayMenuFile(const host::HostPath& path, std::span<const uint8_t> bytes,
                    const PlannedMenuFile& planned, std::string_view name, MenuReports& reports) {
  std::optional<host::RecordFile> rewritten;
  size_t next = 0;  // the offset of the first record not yet appended to the rewritten file
  auto changed = planned.Changed.begin();
  MenuRecord record;
  for (const PlannedMenuRecord& noted : planned.Records) {
    const size_t offset = size_t{noted.Index} * MenuRecord::kSize;
    if (noted.ObsoleteReports > 0 || noted.Fault != MenuFault::kNone) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), MenuRecord::kSize,
                  record.Bytes.begin());
      const MenuReportEntry entry{name, noted.Index, record.MenuType(),
                                  ReportedData(record, noted.Fault)};
      for (int i = 0; i < noted.ObsoleteReports; ++i) reports.ReportObsoleteMenuRecord(entry);
      if (noted.Fault != MenuFault::kNone) reports.ReportMenuError(noted.Rule, entry);
    }
    if (!noted.Changes) continue;
    if (!rewritten) rewritten = host::RecordFile::CreateReplacement(path, MenuRecord::kSize);
    AppendWholeRecords(*rewritten, bytes.subspan(next, offset - next));
    AppendWholeRecords(*rewritten, (changed++)->Bytes);
    next = offset + MenuRecord::kSize;
  }
  if (!rewritten) return;
  const size_t whole = bytes.size() - bytes.size() % MenuRecord::kSize;
  AppendWholeRecords(*rewritten, bytes.subspan(next, whole - next));
  rewritten->AppendTrailingBytes(bytes.subspan(whole));
  rewritten->Commit();
}

}  // namespace

host::HostPath MenuFilePath(const host::HostPath& dir, std::string_view name) {
  return host::EndsWithSeparator(dir.Text) ? dir.Join(name) : dir.Join("/" + std::string(name));
}

std::string BadDirectoryLine(std::string dir, const std::string& menu_path, int error) {
  if (dir.size() > 1 && host::EndsWithSeparator(dir)) dir.pop_back();
  const std::string origin = menu_path.empty()
                                 ? "The QuickBBS Directory, As MenuPath Of QUICKCFG.DAT Is Empty"
                                 : "MenuPath Of QUICKCFG.DAT (" + menu_path + ")";
  return "The Menu Directory " + dir + " Cannot Be Entered: It Is " + origin + ": " +
         std::string(host::DosErrorReason(error));
}

void AddMenusPreflight(Preflight& preflight, Console& console, const Installation& inst,
                       MenuFiles& found) {
  preflight.Add([&console, &found, dir = inst.MenuDir, start_dir = inst.StartDir,
                 menu_path = inst.MenuPath, access = preflight.access()] {
    // Menus are never looked for anywhere else: a sysop whose drive mapping is missing would
    // otherwise get every other file renumbered and the menus not.
    if (const int error = host::ProbeEnterDirectory(dir); error != 0) {
      console.WriteLine("Bad Dir");
      console.WriteLine(BadDirectoryLine(host::RealPathOf(dir), menu_path, error));
      throw Halt{kExitNormal};
    }
    found.Names = host::ListEntriesWithExtension(dir, kMenuExtension);
    // Resolved once: each menu file's path then needs only its own name matched.
    found.Dir = host::ResolvePath(dir, "search").AsHostPath();
    found.Kept.clear();
    found.Planned.clear();
    found.PlannedAreas.reset();
    uint64_t room = kKeptMenuBytes;
    for (const std::string& name : found.Names) {
      found.Kept.push_back(OpenAndKeep(MenuFilePath(dir, name), access, room));
    }
    RequireReportWritable(host::FileInDirectory(start_dir, kObsoleteReportName), access);
    RequireReportWritable(host::FileInDirectory(start_dir, kErrorReportName), access);
  });
}

MenuPlan PlanMenus(MenuFiles& found, const AreaTables& tables, host::RecordAccess access) {
  MenuPlan plan;
  const MenuAreas& areas = found.PlannedAreas.emplace(tables);
  found.Planned.assign(found.Names.size(), std::nullopt);
  // What each kept file gets is gathered here first, then kept at its size: one allocation each.
  PlannedMenuFile gathered;
  for (size_t i = 0; i < found.Names.size(); ++i) {
    const std::string& name = found.Names[i];
    const std::optional<KeptMenuBytes>& kept = KeptBytes(found, i);
    MenuRecords records(MenuFilePath(found.Dir, name), kept, access);
    gathered.Records.clear();
    gathered.Changed.clear();
    size_t renumbered = 0;
    WalkMenuFile(records, name, areas,
                 [&](uint64_t index, const MenuRecord& record, const MenuVerdict& verdict,
                     const MenuReportEntry& entry) {
                   for (int n = 0; n < verdict.ObsoleteReports; ++n) {
                     const std::vector<std::string> block = ObsoleteBlock(entry);
                     plan.ObsoleteLines.insert(plan.ObsoleteLines.end(), block.begin(),
                                               block.end());
                   }
                   if (verdict.Fault != MenuFault::kNone) {
                     const std::vector<std::string> block = ErrorBlock(entry);
                     plan.ErrorLines.insert(plan.ErrorLines.end(), block.begin(), block.end());
                   }
                   const bool changes = Changes(record, verdict);
                   if (changes) ++renumbered;
                   if (!kept) return;
                   if (const auto noted = PlannedRecord(index, verdict, changes)) {
                     gathered.Records.push_back(*noted);
                   }
                   if (changes) gathered.Changed.push_back(verdict.Renumbered);
                 });
    records.Close();
    if (kept) {
      found.Planned[i] = PlannedMenuFile{{gathered.Records.begin(), gathered.Records.end()},
                                         {gathered.Changed.begin(), gathered.Changed.end()}};
    }
    if (renumbered > 0) plan.ChangedNames.push_back(name);
    plan.RecordsRenumbered += renumbered;
  }
  return plan;
}

ChangedFiles MenuChangedFiles(const Installation& inst, const MenuFiles& found,
                              const MenuPlan& plan) {
  ChangedFiles files;
  for (const std::string& name : plan.ChangedNames) {
    files.push_back({MenuFilePath(found.Dir, name), ChangeKind::kInstallation});
  }
  // Both reports are listed even when the plan holds no lines for them.
  files.push_back({host::FileInDirectory(inst.StartDir, kObsoleteReportName), ChangeKind::kReport});
  files.push_back({host::FileInDirectory(inst.StartDir, kErrorReportName), ChangeKind::kReport});
  return files;
}

void RenumberMenus(Console& console, const Installation& inst, const host::EnvLookup& env,
                   const AreaTables& tables, MenuFiles& found) {
  MenuReports reports(console, inst.StartDir, SupportContact(env));
  host::ChangeDirectory(found.Dir);
  console.WriteStep(" Rebuilding Menu Records");
  const MenuAreas areas(tables);
  // What the plan found holds while it looked areas up as this pass does.
  const bool planned = found.PlannedAreas == areas;
  for (size_t i = 0; i < found.Names.size(); ++i) {
    const host::HostPath path = MenuFilePath(found.Dir, found.Names[i]);
    const std::optional<KeptMenuBytes>& kept = KeptBytes(found, i);
    if (planned && kept && i < found.Planned.size() && found.Planned[i]) {
      ReplayMenuFile(path, kept->View(), *found.Planned[i], found.Names[i], reports);
    } else {
      MenuRecords records(path, kept, host::RecordAccess::kReadWrite);
      RenumberMenuFile(path, records, found.Names[i], areas, reports);
    }
    if (i < found.Kept.size()) found.Kept[i].reset();
    if (i < found.Planned.size()) found.Planned[i].reset();
  }
  host::ChangeDirectory(host::ExactDirectory(inst.StartDir));
}

StepPlan PlanMenuStep(const Installation& inst, MenuFiles& found, const AreaTables& tables,
                      host::RecordAccess access) {
  const MenuPlan plan = PlanMenus(found, tables, access);
  StepPlan step{
      MenuChangedFiles(inst, found, plan),
      {PlanLine("Menus", std::to_string(plan.RecordsRenumbered) + " Records Renumbered In " +
                             std::to_string(plan.ChangedNames.size()) + " Of " +
                             std::to_string(found.Names.size()) + " Menu Files")}};
  if (!plan.ObsoleteLines.empty()) {
    step.Lines.push_back("Would Be Reported In BADMENU.TXT:");
    step.Lines.insert(step.Lines.end(), plan.ObsoleteLines.begin(), plan.ObsoleteLines.end());
  }
  if (!plan.ErrorLines.empty()) {
    step.Lines.push_back("Would Be Reported In MENU.ERR:");
    step.Lines.insert(step.Lines.end(), plan.ErrorLines.begin(), plan.ErrorLines.end());
  }
  return step;
}

}  // namespace brdshufl
