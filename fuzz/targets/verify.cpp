// One damaged file of a small sample installation through the check (/V), damaged as for the
// compress target (Damaged). The check ends with exit code 0, having found nothing, with exit
// code 1 after its count of problems, or with its "Runtime error" report; whichever way, every
// file is as it was and no file has been added.
#include <string>

#include "support/check.h"
#include "support/sample_bench.h"
#include "support/scratch.h"
#include "targets/targets.h"

namespace brdshufl::fuzz {
namespace {

const SampleBench& TheBench() {
  static const SampleBench* const bench = new SampleBench("verify", {});
  return *bench;
}

}  // namespace

void FuzzVerify(Input input) {
  const SampleBench& bench = TheBench();
  const FileTree before = Damaged(bench.files(), input);
  RestoreTree(bench.dir(), before);

  std::string transcript;
  const int code = bench.Run("/V", transcript);
  if (code == 0) {
    FUZZ_CHECK(transcript.ends_with("\nNo Problem Found, Nothing Has Been Changed\n"));
  } else if (code == 1) {
    FUZZ_CHECK(transcript.ends_with(" Found, Nothing Has Been Changed\n"));
  } else {
    FUZZ_CHECK(ShowsRuntimeError(code, transcript));
  }
  FUZZ_CHECK(ReadTree(bench.dir()) == before);
}

}  // namespace brdshufl::fuzz
