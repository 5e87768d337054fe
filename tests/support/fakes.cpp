/*
 * Gives tests platform services that answer from plain containers: each scripted call records its
 * request first, then takes one answer from the front of a queue.
 */
#include "support/fakes.h"

namespace pmw::test {

std::optional<std::string> FakeEnvironment::variable(const std::string& name) const {
  auto it = variables.find(name);
  if (it == variables.end()) return std::nullopt;
  return it->second;
}

ModalResult ScriptedMessages::show(const Message& message) {
  shown.push_back(message);
  if (!answers.empty()) {
    ModalResult r = answers.front();
    answers.pop_front();
    return r;
  }
  // With the script used up, the first button that is not Help decides; a box offering nothing
  // else gives None.
  for (Button b : ButtonsInOrder(message.buttons))
    if (b != kButtonHelp) return ResultOf(b);
  return ModalResult::None;
}

std::optional<std::string> ScriptedFolders::chooseFolder(const FolderRequest& request) {
  asked.push_back(request);
  // The caller cannot tell an empty queue from a queued nullopt; both come back as nothing chosen.
  if (answers.empty()) return std::nullopt;
  std::optional<std::string> answer = answers.front();
  answers.pop_front();
  return answer;
}

std::vector<std::string> ScriptedMessages::texts() const {
  std::vector<std::string> out;
  for (const Message& m : shown) out.push_back(m.text);
  return out;
}

}  // namespace pmw::test
