// The sample-installation generator: writes a complete QuickBBS installation (system and area
// configuration, echomail area list, message base, user tables and menus) for demonstrations,
// tests and benchmarks. The files depend only on the options: the same options give the same
// bytes on every run and every platform. Every byte the program does not interpret is filled
// from the seed, so that a byte carried through unchanged can be told from one rewritten.
#pragma once

#include <cstdint>
#include <string>

namespace brdshufl::sample {

inline constexpr int kMaxAreas = 200;       // the slots of MSGCFG.DAT
inline constexpr int kMaxMessages = 32767;  // record positions of MSGHDR.BBS are 16-bit
inline constexpr int kMaxUsers = 100000;    // enough to measure the cost per user
inline constexpr int kMaxMenus = 100;
inline constexpr int kMaxAreasLines = 1000;
inline constexpr int kMaxLinks = 100;
inline constexpr int kMaxMenuRecords = 1000;

struct SampleOptions {
  uint64_t Seed = 1;
  int Areas = 120;      // areas in use among the 200 slots of MSGCFG.DAT, 0 to kMaxAreas
  int Messages = 2000;  // headers in MSGHDR.BBS, 0 to kMaxMessages
  int Users = 50;       // records of COMBINED.BBS and LASTREAD.BBS, 0 to kMaxUsers
  int Menus = 3;        // menu files, 0 to kMaxMenus
  // Lines of AREAS.BBS in all, 0 to kMaxAreasLines: comment, blank-led and pass-through lines
  // are added until it has that many. 0, or fewer than the areas need, gives the lines the
  // areas need and a few others.
  int AreasLines = 0;
  // Links on each numbered and pass-through line of AREAS.BBS, 0 to kMaxLinks; 0 gives 1 to 5
  // and a few lines far longer.
  int Links = 0;
  // Records of each menu file, its header record included, 0 to kMaxMenuRecords; 0 gives 8 to
  // 24, varying.
  int MenuRecords = 0;
  // MsgBasePath and MenuPath relative to WorkDir even where the absolute paths would fit, so
  // that a copy of the installation refers to its own files, not to those of the original.
  bool RelativePaths = false;
  // What areas emptied by the sysop leave behind, each a problem that brdshufl /V reports:
  // messages not deleted on empty slots, AREAS.BBS lines and menu commands that name empty
  // slots, and a second AREAS.BBS line for a few areas. Without them the files agree with each
  // other as a BBS keeps them.
  bool StaleReferences = false;
};

// Where a generated installation lies.
struct SampleInstallation {
  std::string RootDir;   // the absolute directory it was written into
  std::string QuickDir;  // RootDir/QBBS: the value for QUICK
  std::string WorkDir;   // RootDir/WORK: empty, the directory to run the program in
  // MsgBasePath and MenuPath in QUICKCFG.DAT are relative to WorkDir ("../QBBS/MSG/"), as
  // asked or because the absolute paths would not fit their 66 characters; the program must
  // then run in WorkDir.
  bool RelativePaths = false;
};

// An empty string when `options` are in range, else what is wrong with them.
std::string CheckSampleOptions(const SampleOptions& options);

// Writes the installation into `dir`, which is created when missing and must otherwise be an
// empty directory, so that an existing installation is never overwritten:
//   QBBS/        QUICKCFG.DAT, MSGCFG.DAT, AREAS.BBS, COMBINED.BBS
//   QBBS/MSG/    MSGHDR.BBS, MSGTXT.BBS, MSGIDX.BBS, MSGTOIDX.BBS, MSGINFO.BBS, LASTREAD.BBS
//   QBBS/MENUS/  the menu files, each its header record and then commands
//   WORK/        empty
// Throws std::invalid_argument for options out of range and std::runtime_error when `dir` is
// not usable or a file cannot be written (files written before then stay).
SampleInstallation WriteSampleInstallation(const std::string& dir, const SampleOptions& options);

}  // namespace brdshufl::sample
