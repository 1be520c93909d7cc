// The headers of MSGHDR.BBS read in order, a record window at a time: each header is copied out
// of the window once, with no call into the file per header.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "host/record_file.h"
#include "msgbase/msg_header.h"

namespace brdshufl {

class HeaderReader {
 public:
  // The headers of `file` (187-byte records) from the first one on.
  explicit HeaderReader(host::RecordFile& file) : file_(file), total_(file.Count()) {}

  uint64_t Total() const { return total_; }

  // The next header into `header` and true; false after the last one. Throws RunError when a
  // header does not read.
  bool Next(MsgHeaderRecord& header) {
    if (next_ == total_) return false;
    if (window_.empty()) window_ = file_.ReadRecords(next_, static_cast<size_t>(total_ - next_));
    std::memcpy(header.Bytes.data(), window_.data(), MsgHeaderRecord::kSize);
    window_ = window_.subspan(MsgHeaderRecord::kSize);
    ++next_;
    return true;
  }

  // The next call takes the window from the file again: something else has read the file since,
  // which leaves the window elsewhere.
  void Reload() { window_ = {}; }

 private:
  host::RecordFile& file_;
  uint64_t total_;
  uint64_t next_ = 0;
  std::span<const uint8_t> window_;  // the headers after the last one given, as the file holds
};

}  // namespace brdshufl
