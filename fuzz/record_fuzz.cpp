// libFuzzer target: any bytes as what PMWarden reads back of its own
// state, from files that whoever may write the folder can change: a line
// of CHANGES.LOG, the kept state WANTED.TXT (its text, the seal apart), a
// time for log --since and a length for unlock --for. Nothing may crash;
// what is taken writes back to what reads back the same; a length taken
// is within what --for allows.
#include <cstdint>
#include <string>

#include "companion/duration.h"
#include "editor/kept_state.h"
#include "fuzz/scratch.h"
#include "progman/change_record.h"

using pmw::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  const std::string text(reinterpret_cast<const char*>(data), size);

  ChangeRecordEntry entry;
  if (ParseChangeRecordJson(text, &entry)) {
    const std::string line = ChangeRecordJson(entry);
    Check(line.find('\n') == std::string::npos);
    ChangeRecordEntry again;
    Check(ParseChangeRecordJson(line, &again));
    Check(ChangeRecordJson(again) == line);
    ChangeRecordSummary(entry);
  }

  KeptState kept;
  std::string err;
  if (ParseKeptState(text, &kept, &err)) {
    KeptState again;
    Check(ParseKeptState(KeptStateText(kept), &again, &err));
    Check(again == kept);
  }

  int64_t seconds = 0;
  if (ParseIsoTime(text, &seconds) && seconds >= 0 && seconds < 253402300800) {  // before year 10000
    int64_t back = 0;
    Check(ParseIsoTime(IsoTime(seconds), &back) && back == seconds);
  }

  if (const std::optional<int64_t> length = ParseDuration(text)) {
    Check(*length > 0 && *length <= kLongestUnlockSeconds);
    Check(!DurationText(*length).empty());
  }
  return 0;
}
