// The headers of MSGHDR.BBS read in order, a record window at a time: a pass looks at each
// header where the window holds it, with no copy of it and no call into the file per header.
#pragma once

#include <cstdint>
#include <span>

#include "host/record_file.h"
#include "msgbase/msg_header.h"

namespace brdshufl {

class HeaderReader {
 public:
  // The headers of `file` (187-byte records) from the first one on.
  explicit HeaderReader(host::RecordFile& file) : file_(file), total_(file.Count()) {}

  uint64_t Total() const { return total_; }
  // The number of the first header the next run holds.
  uint64_t Position() const { return next_; }

  // The headers from Position() on, as many as the file's window holds of them (at least one),
  // and Position() moved past them; empty after the last header. Valid until the next call on
  // the file. Throws RunError when a header does not read.
  std::span<const uint8_t> NextRun() {
    if (next_ == total_) return {};
    const std::span<const uint8_t> run =
        file_.ReadRecords(next_, static_cast<size_t>(total_ - next_));
    next_ += run.size() / MsgHeaderRecord::kSize;
    return run;
  }

  // The next run begins at header `index`, at most Total().
  void Seek(uint64_t index) { next_ = index; }

 private:
  host::RecordFile& file_;
  uint64_t total_;
  uint64_t next_ = 0;
};

}  // namespace brdshufl
