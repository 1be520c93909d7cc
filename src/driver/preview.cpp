/*
 * Prints what an import would do from facts gathered beforehand, and decides which directories lie
 * outside the QuickBBS directory. ShowImportPreview prints the directories, the area map, the
 * steps and the warnings in turn, writing only to the console. OutsideQuickDir makes the
 * inside-or-outside decision for both the preview's marks and the lines of OutsideDirectoryLines,
 * so the two agree.
 */
#include "driver/preview.h"

#include "driver/board_map.h"

namespace brdshufl {
namespace {

// Whether the real path `dir` lies inside the real path `quick` (or is it).
bool Inside(const std::string& dir, const std::string& quick) {
  std::string base = quick;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The separator is added before the prefix test so that only whole path components match:
  // /bbs/msg lies inside /bbs, but /bbs2 does not. The root already ends in its separator, and
  // adding another would match no ordinary path.
  return dir == base || dir.starts_with(base == "/" ? base : base + "/");
}

// Drops trailing separators but keeps a lone "/", so the root does not become an empty path.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

void ShowHeading(Console& console, std::string_view text) {
  console.SetColour(kTitleColour);
  console.WriteLine(text);
  console.SetColour(kNormalColour);
}

void ShowDirectories(Console& console, const Installation& inst, const PreviewFacts& facts) {
  const std::string quick = Trimmed(host::RealPathOf(inst.QuickDir));
  ShowHeading(console, "Directories The Import Touches:");
  for (const auto& [dir, what] : facts.Directories) {
    // The returned path is already real and trimmed, so it is printed as it is; the other branch
    // has to work it out.
    if (const std::optional<std::string> outside = OutsideQuickDir(inst, dir)) {
      console.WriteLine("! " + what + ", Outside The QuickBBS Directory: " + *outside);
    } else {
      console.WriteLine("  " + what + ": " + Trimmed(host::RealPathOf(dir)));
    }
  }
  console.WriteLine("  The Start Directory: " +
                    Trimmed(host::RealPathOf(host::HostPath{inst.StartDir, 0})));
  // The size is rounded up to whole KiB: 1 byte and 1024 bytes both show as 1, 1025 bytes as 2.
  console.WriteLine("  The Undo Material, About " +
                    std::to_string((facts.MaterialBytes + 1023) / 1024) + " KiB: " + quick +
                    "/BRDSHUFL.UND");
}

// Each line of the map after a column that marks the areas keeping their number.
void ShowMap(Console& console, std::string_view map) {
  ShowHeading(console, "The Area Map, As BRDSHUFL.MAP Will Hold It (* Keeps Its Number):");
  for (const BoardMapLine& line : BoardMapLines(map)) {
    const bool kept = line.OldNumber == line.NewNumber;
    console.WriteLine(std::string(kept ? "*" : " ") + std::string(line.Text));
  }
}

}  // namespace

std::optional<std::string> OutsideQuickDir(const Installation& inst, const host::HostPath& dir) {
  const std::string real = Trimmed(host::RealPathOf(dir));
  // Both sides are resolved to real paths first, because the test compares text only.
  if (Inside(real, Trimmed(host::RealPathOf(inst.QuickDir)))) return std::nullopt;
  return real;
}

std::vector<std::string> OutsideDirectoryLines(const Installation& inst,
                                               const host::HostPath& menu_dir) {
  std::vector<std::string> lines;
  if (const auto outside = OutsideQuickDir(inst, inst.MsgBaseDir)) {
    lines.push_back("The Message Base In " + *outside + " Lies Outside The QuickBBS Directory");
  }
  if (const auto outside = OutsideQuickDir(inst, menu_dir)) {
    lines.push_back("The Menu Files In " + *outside + " Lie Outside The QuickBBS Directory");
  }
  return lines;
}

void ShowImportPreview(Console& console, const Installation& inst, const PreviewFacts& facts) {
  ShowDirectories(console, inst, facts);
  console.WriteLine();
  ShowMap(console, facts.Map);
  console.WriteLine();
  ShowHeading(console, "What The Import Would Change:");
  for (const std::vector<std::string>& lines : facts.Lines) {
    // A step without lines is skipped, which also keeps front() below from being called on an
    // empty vector.
    if (lines.empty()) continue;
    console.WriteStep(" " + lines.front());
    for (size_t i = 1; i < lines.size(); ++i) console.WriteLine(lines[i]);
  }
  for (const BoardSettingWarning& warning : facts.Warnings) {
    ShowBoardSettingWarning(console, warning);
  }
  console.WriteLine();
  ShowHeading(console, "Nothing Has Been Changed; BRDSHUFL /I Does The Import");
}

}  // namespace brdshufl
