// The files an import step changes, as the step itself names them once its preflight has run.
#pragma once

#include <cstdint>
#include <vector>

#include "host/path.h"

namespace brdshufl {

enum class ChangeKind {
  kInstallation,  // a file of the installation, rewritten or replaced whole
  kWorkFile,      // a work file the step creates and then erases or renames over another
  kReport,        // a report the step leaves in the start directory
};

struct ChangedFile {
  host::HostPath Path;
  ChangeKind Kind;
  // The most bytes the step writes to it; 0: no more than the file holds now.
  uint64_t SizeBound = 0;
};

using ChangedFiles = std::vector<ChangedFile>;

}  // namespace brdshufl
