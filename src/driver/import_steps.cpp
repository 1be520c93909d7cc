#include "driver/import_steps.h"

#include <string>

#include "host/disk.h"
#include "host/file_system.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "msgbase/msg_index.h"
#include "usertables/user_tables.h"

namespace brdshufl {
namespace {

bool Always(const ImportState&) { return true; }

bool WhileAreasSupported(const ImportState& state) { return state.tables.AreasSupport; }

void NoPreflight(Preflight&, ImportState&) {}

// MSGCFG.DAT takes the rebuilt records.
void CommitConfig(ImportState& state) {
  const Installation& inst = state.installation;
  auto rebuilt = host::RecordFile::CreateReplacement(inst.MsgCfgFile, AreaConfigRecord::kSize);
  for (const AreaConfigRecord& record : state.new_config) rebuilt.Append(record.Bytes);
  rebuilt.Commit();
}

// The bytes of `count` records of `record_size` bytes.
uint64_t RecordsOf(uint64_t count, size_t record_size) { return count * record_size; }

// The size of the existing file `path`, 0 when it cannot be told.
uint64_t SizeOf(const host::HostPath& path) {
  const host::ResolvedPath resolved = host::ResolvePath(path, "open");
  if (resolved.error != 0) return 0;
  const std::optional<host::EntryInfo> info = host::Inspect(resolved.path);
  return info ? info->size : 0;
}

std::string Count(uint64_t n) { return std::to_string(n); }

// "NAME : text", the names lined up.
std::string Summary(std::string_view name, const std::string& text) {
  std::string line(name);
  if (line.size() < 12) line.resize(12, ' ');
  return line + " : " + text;
}

StepPlan PlanConfig(ImportState& state) {
  return {
      {{state.installation.MsgCfgFile, ChangeKind::kInstallation,
        RecordsOf(kBoardSlots, AreaConfigRecord::kSize)}},
      {Summary("MSGCFG.DAT", "Rebuilt: " + Count(static_cast<uint64_t>(state.tables.BoardCount)) +
                                 " Areas In The New Order, Then Blank Slots Up To 200")}};
}

StepPlan PlanAreas(ImportState& state) {
  const Installation& inst = state.installation;
  const AreaNameTable config = AreaNameTable::Of(state.new_config, inst.MsgCfgFile.text);
  const AreasListPlan plan = PlanAreasList(*state.areas_list, config);
  // Each number may grow to three digits.
  const uint64_t size = SizeOf(inst.AreasFile);
  return {{{inst.AreasFile, ChangeKind::kInstallation, size + size / 2 + 4096}},
          {Summary("AREAS.BBS", Count(plan.Renumbered) + " Lines Renumbered, " + Count(plan.Kept) +
                                    " Kept, Then Sorted")}};
}

StepPlan PlanHeaderStep(ImportState& state) {
  const HeaderPlan plan = PlanHeaders(*state.headers, state.tables);
  StepPlan step;
  if (plan.Moved + plan.Deleted > 0) {
    step.Files.push_back({state.installation.MsgHdrFile, ChangeKind::kInstallation});
  }
  step.Lines.push_back(Summary("MSGHDR.BBS", Count(plan.Moved) + " Moved And " +
                                                 Count(plan.Deleted) + " Marked Deleted, Of " +
                                                 Count(plan.Total) + " Messages"));
  const std::vector<std::string> deleted = DeletedMessageLines(plan, Tense::kWillBe);
  step.Lines.insert(step.Lines.end(), deleted.begin(), deleted.end());
  return step;
}

StepPlan PlanIndexes(ImportState& state) {
  const Installation& inst = state.installation;
  const uint64_t headers = state.headers->Count();
  return {
      {{inst.MsgIdxFile, ChangeKind::kInstallation, RecordsOf(headers, MsgIndexRecord::kSize)},
       {inst.MsgToIdxFile, ChangeKind::kInstallation, RecordsOf(headers, MsgToIndexRecord::kSize)},
       {inst.MsgInfoFile, ChangeKind::kInstallation, MsgInfoRecord::kSize}},
      {Summary("MSGIDX.BBS", "Rebuilt From The Headers, As Are MSGTOIDX.BBS And MSGINFO.BBS")}};
}

StepPlan PlanMenuStep(ImportState& state) {
  const MenuPlan plan = PlanMenus(state.menus, state.tables, state.access);
  StepPlan step{MenuChangedFiles(state.installation, state.menus, plan),
                {Summary("Menus", Count(plan.RecordsRenumbered) + " Records Renumbered In " +
                                      Count(plan.ChangedNames.size()) + " Of " +
                                      Count(state.menus.Names.size()) + " Menu Files")}};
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

StepPlan PlanCombinedStep(ImportState& state) {
  const Installation& inst = state.installation;
  StepPlan step{{{inst.CombinedFile, ChangeKind::kInstallation}}, {}};
  // Only the preview's count reads the users: the files are the same either way.
  if (state.preview) {
    const UsersPlan plan = PlanCombined(inst, state.tables, state.access);
    step.Lines.push_back(Summary("COMBINED.BBS", "The Combined Areas Of " + Count(plan.Moved) +
                                                     " Of " + Count(plan.Users) + " Users Move"));
  }
  return step;
}

StepPlan PlanConfigBoardsStep(ImportState& state) {
  const ConfigBoardsPlan plan = PlanConfigBoards(state.installation, state.tables, state.access);
  StepPlan step;
  if (plan.After.Bytes != plan.Before.Bytes) {
    step.Files.push_back({state.installation.QuickCfgFile, ChangeKind::kInstallation});
  }
  step.Lines.push_back(Summary(
      "QUICKCFG.DAT", "Netmail Board " + std::to_string(plan.Before.BoardRef16()) + " To " +
                          std::to_string(plan.After.BoardRef16()) + ", Forgotten Password Board " +
                          std::to_string(plan.Before.BoardRef8()) + " To " +
                          std::to_string(plan.After.BoardRef8())));
  return step;
}

StepPlan PlanLastReadStep(ImportState& state) {
  const Installation& inst = state.installation;
  if (!inst.ExtendedLastRead) {
    return {{}, {Summary("LASTREAD.BBS", "Not Touched, Extended LastRead Pointers Are Off")}};
  }
  // The work file is the new LASTREAD.BBS before it takes its place: its room is counted with
  // LASTREAD.BBS.
  StepPlan step{{{inst.LastReadFile, ChangeKind::kInstallation},
                 {inst.LastReadWorkFile, ChangeKind::kWorkFile}},
                {}};
  if (state.preview) {
    const UsersPlan plan = PlanLastRead(inst, state.tables, state.access);
    step.Lines.push_back(Summary("LASTREAD.BBS", "The Last-Read Pointers Of " + Count(plan.Moved) +
                                                     " Of " + Count(plan.Users) + " Users Move"));
  }
  return step;
}

constexpr ImportStep kSteps[] = {
    {
        "MSGCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          const Installation& inst = state.installation;
          preflight.RequireReplaceable(inst.MsgCfgFile);
          // The work files in the start directory are erased at the end.
          preflight.RequireDirectoryWritable(inst.BrdShuflNumFile, "erase");
        },
        PlanConfig,
        CommitConfig,
    },
    {
        "AREAS.BBS",
        WhileAreasSupported,
        [](Preflight& preflight, ImportState& state) {
          AddAreasListPreflight(preflight, state.installation);
        },
        PlanAreas,
        [](ImportState& state) {
          RewriteAreasList(state.console, state.installation, *state.areas_list);
        },
    },
    {
        "MSGHDR.BBS",
        Always,
        NoPreflight,  // opened for reading and writing by the opening checks
        PlanHeaderStep,
        [](ImportState& state) {
          state.header_changes = RenumberHeaders(state.console, *state.headers, state.tables);
        },
    },
    {
        "message indexes",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMessageBasePreflight(preflight, state.installation);
        },
        PlanIndexes,
        [](ImportState& state) {
          RebuildMessageIndexes(state.console, state.installation, *state.headers, state.tables);
        },
    },
    {
        "menus",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddMenusPreflight(preflight, state.console, state.installation, state.env, state.menus);
        },
        PlanMenuStep,
        [](ImportState& state) {
          RenumberMenus(state.console, state.installation, state.env, state.tables, state.menus);
        },
    },
    {
        "COMBINED.BBS",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddCombinedPreflight(preflight, state.installation);
        },
        PlanCombinedStep,
        [](ImportState& state) {
          RebuildCombined(state.console, state.installation, state.tables);
        },
    },
    {
        "QUICKCFG.DAT",
        Always,
        [](Preflight& preflight, ImportState& state) {
          AddConfigBoardsPreflight(preflight, state.installation);
        },
        PlanConfigBoardsStep,
        [](ImportState& state) { UpdateConfigBoards(state.installation, state.tables); },
    },
    {
        "LASTREAD.BBS",
        Always,  // with extended pointers off it only says so
        [](Preflight& preflight, ImportState& state) {
          AddLastReadPreflight(preflight, state.console, state.installation);
        },
        PlanLastReadStep,
        [](ImportState& state) { UpdateLastRead(state.console, state.installation, state.tables); },
    },
};

constexpr bool EveryRowIsComplete() {
  for (const ImportStep& step : kSteps) {
    if (step.Name.empty() || step.Applies == nullptr || step.AddPreflight == nullptr ||
        step.Plan == nullptr || step.Run == nullptr) {
      return false;
    }
  }
  return true;
}
static_assert(EveryRowIsComplete(), "every import step gives its preflight, plan and run");

}  // namespace

std::span<const ImportStep> ImportSteps() { return kSteps; }

}  // namespace brdshufl
