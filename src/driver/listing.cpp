/*
 * Writes a numbered text listing of the area records, reading them in file order and formatting
 * each through ListingLine.
 */
#include "driver/listing.h"

#include "core/area_config.h"
#include "host/record_file.h"
#include "host/text_file.h"

namespace brdshufl {

std::string ListingLine(int area, std::string_view name) {
  // Number and blanks fill six characters together, so names line up: area 7 takes 1 + 5, area 42
  // takes 2 + 4, area 200 takes 3 + 3.
  const size_t blanks = area < 10 ? 5 : area < 100 ? 4 : 3;
  return "Area: " + std::to_string(area) + std::string(blanks, ' ') +
         std::string(name.empty() ? "Area Not Defined" : name);
}

void RunListing(const RunContext& run) {
  Console& console = run.Console;
  const Installation& inst = run.Installation;
  console.ShowBanner();
  console.WriteLine();
  console.WriteLine();
  console.WriteLine("Reading: MSGCFG.DAT");
  console.WriteLine("Writing: MSGCFG.LST");

  auto config = host::RecordFile::Open(inst.MsgCfgFile, AreaConfigRecord::kSize, run.Access);
  auto listing = host::TextWriter::Create(inst.MsgCfgLstFile);
  const uint64_t count = config.Count();
  for (uint64_t i = 0; i < count; ++i) {
    const AreaConfigRecord record = ReadAreaRecord(config, i);
    // Records count from 0, areas from 1.
    listing.WriteLine(ListingLine(static_cast<int>(i + 1), record.Name()));
  }
  console.WriteLine();
  // Closed before the final message, so an error thrown here keeps that message from appearing.
  listing.Close();
  config.Close();
  console.WriteLine("You May Now Use MSGCFG.LST As A Master Area Listing");
}

}  // namespace brdshufl
