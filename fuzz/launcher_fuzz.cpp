// libFuzzer target: any command line (arguments separated by NUL bytes).
// The uninstall word is recognised exactly; a command line split at blanks
// gives words without blanks that make up the whole line; the line as the
// password window names it holds no control character; a child's
// environment holds every extra entry and no older variable of its name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "app/command_line.h"
#include "fuzz/scratch.h"
#include "platform/process_services.h"
#include "platform/text.h"

using pmw::fuzz::Check;

namespace {
std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pmw;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> arguments;
  for (size_t at = 0; at <= input.size();) {
    size_t end = input.find('\0', at);
    arguments.push_back(input.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  Check(IsUninstallRequest(arguments) ==
        (!arguments.empty() && UpperCase(arguments.front()) == "-UNINSTALL"));

  std::string line, blankless;
  for (const std::string& a : arguments) line += (line.empty() ? "" : " ") + a;
  for (char c : line)
    if (c != ' ') blankless += c;
  std::string joined;
  for (const std::string& w : SplitCommandWords(line)) {
    Check(!w.empty() && w.find(' ') == std::string::npos);
    joined += w;
  }
  Check(joined == blankless);

  // The command as the password window names it holds no control
  // character, as bytes (C0, DEL) or as UTF-8 (C1).
  const std::string shown = ShownCommandLine(arguments);
  for (size_t i = 0; i < shown.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(shown[i]);
    Check(c >= 0x20 && c != 0x7F);
    if (c == 0xC2 && i + 1 < shown.size())
      Check(static_cast<unsigned char>(shown[i + 1]) < 0x80 || static_cast<unsigned char>(shown[i + 1]) > 0x9F);
  }

  size_t half = arguments.size() / 2;
  std::vector<std::string> base(arguments.begin(), arguments.begin() + static_cast<long>(half));
  std::vector<std::string> extra(arguments.begin() + static_cast<long>(half), arguments.end());
  std::vector<std::string> merged = MergeEnvironment(base, extra);
  for (const std::string& e : extra)
    Check(std::find(merged.begin(), merged.end(), e) != merged.end());
  for (size_t i = 0; i + extra.size() < merged.size(); ++i)
    for (const std::string& e : extra) Check(nameOf(merged[i]) != nameOf(e));
  return 0;
}
