// The plans of the steps on the per-user tables and QUICKCFG.DAT: what they change and the
// preview's lines.
#include <string>
#include <string_view>

#include "usertables/user_tables.h"

namespace brdshufl {
namespace {

// "NAME : The WHAT Of M Of N Users Move".
std::string UsersLine(std::string_view name, std::string_view what, const UsersPlan& plan) {
  return PlanLine(name, "The " + std::string(what) + " Of " + std::to_string(plan.Moved) + " Of " +
                            std::to_string(plan.Users) + " Users Move");
}

}  // namespace

StepPlan PlanCombinedStep(const Installation& inst, const AreaTables& tables,
                          host::RecordAccess access, bool preview) {
  StepPlan step{{{inst.CombinedFile, ChangeKind::kInstallation}}, {}};
  if (preview) {
    step.Lines.push_back(
        UsersLine("COMBINED.BBS", "Combined Areas", PlanCombined(inst, tables, access)));
  }
  return step;
}

StepPlan PlanConfigBoardsStep(const Installation& inst, const AreaTables& tables,
                              host::RecordAccess access) {
  const ConfigBoardsPlan plan = PlanConfigBoards(inst, tables, access);
  StepPlan step;
  if (plan.After.Bytes != plan.Before.Bytes) {
    step.Files.push_back({inst.QuickCfgFile, ChangeKind::kInstallation});
  }
  step.Lines.push_back(PlanLine(
      "QUICKCFG.DAT", "Netmail Board " + std::to_string(plan.Before.BoardRef16()) + " To " +
                          std::to_string(plan.After.BoardRef16()) + ", Forgotten Password Board " +
                          std::to_string(plan.Before.BoardRef8()) + " To " +
                          std::to_string(plan.After.BoardRef8())));
  return step;
}

StepPlan PlanLastReadStep(const Installation& inst, const AreaTables& tables,
                          host::RecordAccess access, bool preview) {
  if (!inst.ExtendedLastRead) {
    return {{}, {PlanLine("LASTREAD.BBS", "Not Touched, Extended LastRead Pointers Are Off")}};
  }
  // The work file is the new LASTREAD.BBS before it takes its place: its room is counted with
  // LASTREAD.BBS.
  StepPlan step{{{inst.LastReadFile, ChangeKind::kInstallation},
                 {inst.LastReadWorkFile, ChangeKind::kWorkFile}},
                {}};
  if (preview) {
    step.Lines.push_back(
        UsersLine("LASTREAD.BBS", "Last-Read Pointers", PlanLastRead(inst, tables, access)));
  }
  return step;
}

}  // namespace brdshufl
