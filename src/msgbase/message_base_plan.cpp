// The plans of the two message-base steps: what they change and the preview's lines.
#include <string>
#include <vector>

#include "msgbase/message_base.h"
#include "msgbase/msg_index.h"

namespace brdshufl {

// Outside the preview only whether the file changes counts; the run counts as it goes.
StepPlan PlanHeaderStep(const Installation& inst, MessageHeaders& headers, const AreaTables& tables,
                        bool preview) {
  StepPlan step;
  if (!preview) {
    if (HeadersChange(headers, tables))
      step.Files.push_back({inst.MsgHdrFile, ChangeKind::kInstallation});
    return step;
  }
  const HeaderPlan plan = PlanHeaders(headers, tables);
  if (plan.Moved + plan.Deleted > 0)
    step.Files.push_back({inst.MsgHdrFile, ChangeKind::kInstallation});
  step.Lines.push_back(PlanLine(
      "MSGHDR.BBS", std::to_string(plan.Moved) + " Moved And " + std::to_string(plan.Deleted) +
                        " Marked Deleted, Of " + std::to_string(plan.Total) + " Messages"));
  const std::vector<std::string> deleted = DeletedMessageLines(plan, Tense::kWillBe);
  step.Lines.insert(step.Lines.end(), deleted.begin(), deleted.end());
  return step;
}

StepPlan PlanIndexStep(const Installation& inst, MessageHeaders& headers) {
  const uint64_t count = headers.Count();
  return {
      {{inst.MsgIdxFile, ChangeKind::kInstallation, RecordsOf(count, MsgIndexRecord::kSize)},
       {inst.MsgToIdxFile, ChangeKind::kInstallation, RecordsOf(count, MsgToIndexRecord::kSize)},
       {inst.MsgInfoFile, ChangeKind::kInstallation, MsgInfoRecord::kSize}},
      {PlanLine("MSGIDX.BBS", "Rebuilt From The Headers, As Are MSGTOIDX.BBS And MSGINFO.BBS")}};
}

}  // namespace brdshufl
