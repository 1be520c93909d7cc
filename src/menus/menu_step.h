// The import's menu step: in every menu file of the menu directory, each message-area command
// follows its area to the area's new number; records that point at a dropped area go to
// BADMENU.TXT and records whose number cannot be read to MENU.ERR, both in the start directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_map.h"
#include "core/changed_file.h"
#include "core/console.h"
#include "core/installation.h"
#include "core/preflight.h"
#include "core/step_plan.h"
#include "host/path.h"
#include "host/record_file.h"
#include "menus/menu_rules.h"

namespace brdshufl {

// The extension of the menu files, matched ignoring letter case.
inline constexpr std::string_view kMenuExtension = "mnu";

// The menu file `name` in the menu directory `dir`.
host::HostPath MenuFilePath(const host::HostPath& dir, std::string_view name);

// What "Bad Dir" is about: the menu directory `dir` (its real path) cannot be entered for DOS
// error `error`; says where it comes from (MenuPath `menu_path`, or the QuickBBS directory).
std::string BadDirectoryLine(std::string dir, const std::string& menu_path, int error);

// How many bytes of menu files the preflight keeps for the passes after it, all together: the
// menus of an installation fit many times over, and memory stays bounded however many there are.
inline constexpr uint64_t kKeptMenuBytes = uint64_t{1} << 20;

// The bytes of a menu file as the preflight read them; not cleared before the read that fills
// them.
struct KeptMenuBytes {
  std::unique_ptr<uint8_t[]> Bytes;
  size_t Size = 0;

  std::span<const uint8_t> View() const { return {Bytes.get(), Size}; }
};

// A record of a kept menu file that the plan found reported or changed.
struct PlannedMenuRecord {
  uint32_t Index = 0;  // in its file, from 0
  MenuRule Rule = MenuRule::kNone;
  MenuFault Fault = MenuFault::kNone;
  uint8_t ObsoleteReports = 0;
  bool Changes = false;
};

// What the plan found in a menu file whose bytes are kept: the records it reports or changes, in
// order, and the new records of those that change, in order. At most as many bytes as the
// file's kept ones.
struct PlannedMenuFile {
  std::vector<PlannedMenuRecord> Records;
  std::vector<MenuRecord> Changed;
};

// What the preflight's search of the menu directory found, for the step to work on.
struct MenuFiles {
  host::HostPath Dir;              // the menu directory, resolved
  std::vector<std::string> Names;  // the *.mnu entries there, in byte-wise order
  // For each entry of Names, its bytes as the preflight read them while they fit in
  // kKeptMenuBytes with those of the entries before; nullopt for a file that did not fit, which
  // each pass opens and reads itself.
  std::vector<std::optional<KeptMenuBytes>> Kept;
  // What PlanMenus found in each file whose bytes are kept (nullopt for the others), and the
  // tables as it looked areas up: the run takes it in place of examining those records again
  // while its own tables look areas up the same way. Cleared with Kept by the preflight.
  std::vector<std::optional<PlannedMenuFile>> Planned;
  std::optional<MenuAreas> PlannedAreas;
};

// What the step needs before anything is changed. The menu directory (Installation::MenuDir)
// must be one that can be entered: otherwise "Bad Dir" and a line that names it and where it
// comes from, then Halt 0, after the path layer's line on an unmapped drive. The check searches
// it and leaves what it found in `found`, the files' bytes kept as far as they fit. Each *.mnu
// entry there must open for reading and writing, and read, and an earlier report in the start
// directory must open for writing: otherwise RunError.
void AddMenusPreflight(Preflight& preflight, Console& console, const Installation& inst,
                       MenuFiles& found);

// What RenumberMenus would do with the menu files `found` (from the bytes kept, else read with
// `access`), changing no file: the files in which a record would be renumbered, how many records,
// and the blocks the two reports would get. Leaves in `found` what it found in the files whose
// bytes are kept (MenuFiles::Planned). Throws RunError when a file does not open or read.
struct MenuPlan {
  std::vector<std::string> ChangedNames;  // of `found`, in its order
  size_t RecordsRenumbered = 0;
  std::vector<std::string> ObsoleteLines;  // the lines of the BADMENU.TXT blocks
  std::vector<std::string> ErrorLines;     // the lines of the MENU.ERR blocks
};
MenuPlan PlanMenus(MenuFiles& found, const AreaTables& tables, host::RecordAccess access);

// The menu files of `found` that `plan` changes, and the two reports in the start directory.
ChangedFiles MenuChangedFiles(const Installation& inst, const MenuFiles& found,
                              const MenuPlan& plan);

// The step's plan: MenuChangedFiles of PlanMenus, and the preview's line of what it counts, then
// the blocks the two reports would get.
StepPlan PlanMenuStep(const Installation& inst, MenuFiles& found, const AreaTables& tables,
                      host::RecordAccess access);

// Enters the menu directory, renumbers the menu files `found` there (in their order, from the
// bytes kept, else read anew) with their reports, and returns to the start directory; the bytes
// kept of each file, and what the plan found in it, are let go once it is done. A menu file in
// which a record changes is written anew beside the old one and takes its place whole; one without
// a change is left alone. The support contact line of MENU.ERR comes from `env`. Throws RunError on
// any failure; the files replaced and the report blocks written before it stay.
void RenumberMenus(Console& console, const Installation& inst, const host::EnvLookup& env,
                   const AreaTables& tables, MenuFiles& found);

}  // namespace brdshufl
