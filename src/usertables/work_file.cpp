/*
 * Creates, reopens and erases one record file; finished_ is set only after Erase has removed the
 * path, so an erase that throws still leaves the removal to the destructor.
 */
#include "usertables/work_file.h"

#include "host/file_handle.h"
#include "host/file_system.h"

namespace brdshufl {

WorkFile::WorkFile(const host::HostPath& path, size_t record_size)
    : path_(path), record_size_(record_size), file_(host::RecordFile::Create(path, record_size)) {}

WorkFile::~WorkFile() {
  if (finished_) return;
  file_.reset();
  host::FileHandle::RemoveWhileUnwinding(path_);
}

void WorkFile::Reopen() {
  file_->Close();
  file_ = host::RecordFile::Open(path_, record_size_);
}

void WorkFile::Erase() {
  file_->Close();
  file_.reset();
  host::RemoveFile(path_);
  finished_ = true;
}

}  // namespace brdshufl
