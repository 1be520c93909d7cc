/*
 * Guards the opening of the import's message-base work: it opens MSGHDR.BBS, refuses a base with
 * too many headers and names the index files the preflight has to test. The two checks on
 * MSGHDR.BBS tell the user what is wrong and then throw Halt, so code after them can rely on an
 * open file of a size the header pass accepts.
 */
#include "msgbase/message_base.h"

#include <optional>
#include <string>
#include <utility>

#include "core/exit_codes.h"
#include "host/run_end.h"
#include "msgbase/msg_header.h"

namespace brdshufl {

MessageHeaders MessageHeaders::OpenForImport(Console& console, const Installation& inst,
                                             host::RecordAccess access) {
  int error = 0;
  std::optional<host::RecordFile> file =
      host::RecordFile::TryOpen(inst.MsgHdrFile, MsgHeaderRecord::kSize, error, access);
  if (!file) {
    console.WriteBell();
    console.WriteLine("Error Opening MSGHDR.BBS");
    console.WriteLine("Please Correct Errors And Rerun");
    throw Halt{kExitFirstFileMissing};
  }
  return MessageHeaders(std::move(*file));
}

void CheckHeaderCount(Console& console, MessageHeaders& headers) {
  const uint64_t count = headers.Count();
  // The limit itself is accepted: 32767 headers pass and 32768 are refused.
  if (count <= kMaxHeaders) return;
  console.Beep();
  console.WriteLine();
  console.SetColour(kTitleColour);
  console.WriteLine("MSGHDR.BBS Holds " + std::to_string(count) + " Messages, More Than The " +
                    std::to_string(kMaxHeaders) + " BRDSHUFL Can Renumber");
  console.SetColour(kNormalColour);
  console.WriteLine("Pack The Message Base");
  console.WriteLine("Please Correct Errors And Rerun");
  // Ends with kExitNormal, unlike a failed open, which ends with kExitFirstFileMissing.
  throw Halt{kExitNormal};
}

// In the order the index pass creates them, so that the first failure is the one it would meet.
void AddMessageBasePreflight(Preflight& preflight, const Installation& inst) {
  preflight.RequireReplaceable(inst.MsgIdxFile);
  preflight.RequireReplaceable(inst.MsgToIdxFile);
  preflight.RequireReplaceable(inst.MsgInfoFile);
}

}  // namespace brdshufl
