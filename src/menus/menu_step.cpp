#include "menus/menu_step.h"

#include <string>
#include <string_view>
#include <vector>

#include "core/exit_codes.h"
#include "host/directory.h"
#include "host/dos_errors.h"
#include "host/file_handle.h"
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
  if (error == host::kFileNotFound) return;
  if (error != 0) throw RunError(error, host::FileLocation("create", report));
  file.Close();
}

// Calls `on_record(index, record, verdict, entry)` for each whole record of the menu file
// `file`, named `name`, in order: the record as read, what the rules make of it, and what a
// report shows of it.
template <typename OnRecord>
void WalkMenuFile(host::RecordFile& file, std::string_view name, const AreaTables& tables,
                  OnRecord on_record) {
  const uint64_t count = file.Count();
  MenuRecord record;
  for (uint64_t index = 0; index < count; ++index) {
    file.Read(index, record.Bytes);
    const MenuVerdict verdict = ExamineMenuRecord(record, tables);
    const MenuReportEntry entry{name, index, record.MenuType(), ReportedData(record, verdict)};
    on_record(index, record, verdict, entry);
  }
}

// The record the rules make of `record`: the renumbered one, or the record as it is.
const MenuRecord& Kept(const MenuRecord& record, const MenuVerdict& verdict) {
  return verdict.Rewrite ? verdict.Renumbered : record;
}

void RenumberMenuFile(const host::HostPath& path, std::string_view name, const AreaTables& tables,
                      MenuReports& reports) {
  host::RecordFile file = host::RecordFile::Open(path, MenuRecord::kSize);
  host::RecordRewrite rewrite(file);
  WalkMenuFile(file, name, tables,
               [&](uint64_t index, const MenuRecord& record, const MenuVerdict& verdict,
                   const MenuReportEntry& entry) {
                 for (int i = 0; i < verdict.ObsoleteReports; ++i) {
                   reports.ReportObsoleteMenuRecord(entry);
                 }
                 if (verdict.Fault != MenuFault::kNone)
                   reports.ReportMenuError(verdict.Rule, entry);
                 const MenuRecord& kept = Kept(record, verdict);
                 rewrite.Add(index, kept.Bytes, kept.Bytes != record.Bytes);
               });
  // A menu file in which no record changed is left alone.
  if (!rewrite.Commit()) file.Close();
}

}  // namespace

host::HostPath MenuDirectory(const Installation& inst, const host::EnvLookup& env) {
  if (inst.MenuPath.empty()) return inst.QuickDir;
  std::string path = inst.MenuPath;
  if (path.size() > 1 && host::EndsWithSeparator(path)) path.pop_back();
  return host::MapDosPath(path, env, inst.StartDir);
}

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
                       const host::EnvLookup& env, MenuFiles& found) {
  preflight.Add([&console, &found, dir = MenuDirectory(inst, env), start_dir = inst.StartDir,
                 menu_path = inst.MenuPath, access = preflight.access()] {
    // Menus are never looked for anywhere else: a sysop whose drive mapping is missing would
    // otherwise get every other file renumbered and the menus not.
    if (const int error = host::ProbeEnterDirectory(dir); error != 0) {
      console.WriteLine("Bad Dir");
      console.WriteLine(BadDirectoryLine(host::RealPathOf(dir), menu_path, error));
      throw Halt{kExitNormal};
    }
    found.Dir = dir;
    found.Names = host::ListEntriesWithExtension(dir, kMenuExtension);
    for (const std::string& name : found.Names) {
      CheckOpensForReadWrite(MenuFilePath(dir, name), access);
    }
    RequireReportWritable(host::FileInDirectory(start_dir, kObsoleteReportName), access);
    RequireReportWritable(host::FileInDirectory(start_dir, kErrorReportName), access);
  });
}

MenuPlan PlanMenus(const MenuFiles& found, const AreaTables& tables, host::RecordAccess access) {
  MenuPlan plan;
  for (const std::string& name : found.Names) {
    host::RecordFile file =
        host::RecordFile::Open(MenuFilePath(found.Dir, name), MenuRecord::kSize, access);
    size_t renumbered = 0;
    WalkMenuFile(file, name, tables,
                 [&](uint64_t, const MenuRecord& record, const MenuVerdict& verdict,
                     const MenuReportEntry& entry) {
                   for (int i = 0; i < verdict.ObsoleteReports; ++i) {
                     const std::vector<std::string> block = ObsoleteBlock(entry);
                     plan.ObsoleteLines.insert(plan.ObsoleteLines.end(), block.begin(),
                                               block.end());
                   }
                   if (verdict.Fault != MenuFault::kNone) {
                     const std::vector<std::string> block = ErrorBlock(entry);
                     plan.ErrorLines.insert(plan.ErrorLines.end(), block.begin(), block.end());
                   }
                   if (Kept(record, verdict).Bytes != record.Bytes) ++renumbered;
                 });
    file.Close();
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
  files.push_back({host::FileInDirectory(inst.StartDir, kObsoleteReportName), ChangeKind::kReport});
  files.push_back({host::FileInDirectory(inst.StartDir, kErrorReportName), ChangeKind::kReport});
  return files;
}

void RenumberMenus(Console& console, const Installation& inst, const host::EnvLookup& env,
                   const AreaTables& tables, const MenuFiles& found) {
  MenuReports reports(console, inst.StartDir, SupportContact(env));
  host::ChangeDirectory(found.Dir);
  console.WriteStep(" Rebuilding Menu Records");
  for (const std::string& name : found.Names) {
    RenumberMenuFile(MenuFilePath(found.Dir, name), name, tables, reports);
  }
  host::ChangeDirectory(host::ExactDirectory(inst.StartDir));
}

StepPlan PlanMenuStep(const Installation& inst, const MenuFiles& found, const AreaTables& tables,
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
