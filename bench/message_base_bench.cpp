// The import's two message-base passes over a full base of 32,767 headers from the sample
// generator, as /C meets it: every area in use closes up to the front and every empty one is
// dropped. The console renders to a plain screen whose output is thrown away.
//
// Each pass starts from the same files: RenumberHeaders from the headers as generated,
// RebuildMessageIndexes from the headers as RenumberHeaders left them. Restoring them is not
// timed; opening MSGHDR.BBS and, for the header pass, writing its window back at the close are.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/area_config.h"
#include "core/area_map.h"
#include "core/console.h"
#include "core/installation.h"
#include "host/file_handle.h"
#include "host/keyboard.h"
#include "host/plain_screen.h"
#include "host/record_file.h"
#include "msgbase/message_base.h"
#include "msgbase/msg_header.h"
#include "sample_installation.h"

namespace brdshufl {
namespace {

namespace fs = std::filesystem;

constexpr int kHeaders = 32767;
constexpr int kAreasInUse = 150;

using Bytes = std::vector<uint8_t>;

Bytes ReadWholeFile(const host::HostPath& path) {
  host::FileHandle file;
  if (host::FileHandle::Open(path, host::FileHandle::Access::kReadOnly, file) != 0) {
    throw std::runtime_error("cannot open " + path.Text);
  }
  Bytes bytes(file.Size());
  file.ReadAt(0, bytes);
  file.Close();
  return bytes;
}

void WriteWholeFile(const host::HostPath& path, const Bytes& bytes) {
  host::FileHandle file;
  if (host::FileHandle::Create(path, file) != 0)
    throw std::runtime_error("cannot create " + path.Text);
  file.WriteAt(0, bytes);
  file.Close();
}

// The tables /C builds: the areas in use in board order become boards 1, 2, ...; the empty
// slots are dropped.
AreaTables CompressTables(const host::HostPath& msg_cfg_file) {
  host::RecordFile file = host::RecordFile::Open(msg_cfg_file, AreaConfigRecord::kSize);
  const AreaNameTable config = AreaNameTable::Load(file);
  file.Close();
  AreaTables tables;
  tables.DroppedBoards.fill(-1);
  size_t dropped = 0;
  for (size_t i = 0; i < config.size(); ++i) {
    const auto board = static_cast<int16_t>(i + 1);
    if (config.record(i).IsEmpty()) {
      tables.DroppedBoards[dropped++] = board;
      continue;
    }
    AreaMapEntry& entry = tables.AreaMap[static_cast<size_t>(tables.BoardCount)];
    ++tables.BoardCount;
    entry.OldBoard = board;
    entry.NewBoard = tables.BoardCount;
  }
  return tables;
}

// A sample installation with a full message base in a directory of its own, removed at exit.
class FullMessageBase {
 public:
  FullMessageBase() {
    const fs::path base = std::getenv("TMPDIR") != nullptr && *std::getenv("TMPDIR") != '\0'
                              ? fs::path(std::getenv("TMPDIR"))
                              : fs::temp_directory_path();
    std::string pattern = (base / "brdshufl-msgbase-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
    root_ = pattern;

    sample::SampleOptions options;
    options.Areas = kAreasInUse;
    options.Messages = kHeaders;
    options.Users = 0;
    options.Menus = 0;
    const sample::SampleInstallation sample =
        sample::WriteSampleInstallation((root_ / "sample").string(), options);
    inst_ = InstallationPaths(host::HostPath{sample.QuickDir + "/", 0}, sample.WorkDir);
    PlaceMessageBase(inst_, host::HostPath{sample.QuickDir + "/MSG/", 0});
    tables_ = CompressTables(inst_.MsgCfgFile);
    generated_ = ReadWholeFile(inst_.MsgHdrFile);

    Console console = MakeConsole();
    MessageHeaders headers = OpenHeaders();
    RenumberHeaders(console, headers, tables_);
    headers.file().Close();
    renumbered_ = ReadWholeFile(inst_.MsgHdrFile);
  }

  ~FullMessageBase() {
    std::error_code error;
    fs::remove_all(root_, error);
  }

  FullMessageBase(const FullMessageBase&) = delete;
  FullMessageBase& operator=(const FullMessageBase&) = delete;

  const Installation& inst() const { return inst_; }
  const AreaTables& tables() const { return tables_; }
  size_t header_bytes() const { return generated_.size(); }

  void RestoreGenerated() const { WriteWholeFile(inst_.MsgHdrFile, generated_); }
  void RestoreRenumbered() const { WriteWholeFile(inst_.MsgHdrFile, renumbered_); }

  MessageHeaders OpenHeaders() const {
    return MessageHeaders(host::RecordFile::Open(inst_.MsgHdrFile, MsgHeaderRecord::kSize));
  }

  Console MakeConsole() { return Console(screen_, keyboard_); }

 private:
  fs::path root_;
  Installation inst_;
  AreaTables tables_;
  Bytes generated_;
  Bytes renumbered_;
  host::PlainScreen screen_{[](std::string_view) {}, true};
  host::ScriptedKeyboard keyboard_{""};
};

FullMessageBase& Base() {
  static FullMessageBase base;
  return base;
}

void SetCounters(benchmark::State& state, const FullMessageBase& base) {
  state.SetItemsProcessed(state.iterations() * kHeaders);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(base.header_bytes()));
}

void BM_RenumberHeaders(benchmark::State& state) {
  FullMessageBase& base = Base();
  Console console = base.MakeConsole();
  for (auto _ : state) {
    state.PauseTiming();
    base.RestoreGenerated();
    state.ResumeTiming();
    MessageHeaders headers = base.OpenHeaders();
    RenumberHeaders(console, headers, base.tables());
    headers.file().Close();
  }
  SetCounters(state, base);
}

void BM_RebuildMessageIndexes(benchmark::State& state) {
  FullMessageBase& base = Base();
  Console console = base.MakeConsole();
  base.RestoreRenumbered();
  for (auto _ : state) {
    MessageHeaders headers = base.OpenHeaders();
    RebuildMessageIndexes(console, base.inst(), headers, base.tables());
  }
  SetCounters(state, base);
}

BENCHMARK(BM_RenumberHeaders)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RebuildMessageIndexes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brdshufl

BENCHMARK_MAIN();
