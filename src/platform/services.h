// The platform services a routine of the core may need, handed down from
// the program's entry (real ones) or from a test (fakes and scripts).
#pragma once

#include "platform/application.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/folder_chooser.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/system_log.h"

namespace pmw {

struct Services {
  FileSystem& files;
  MessageService& messages;
  Application& app;
  const Environment& env;
  HelpViewer& help;
  // Where changes and refused passwords are told besides the installation's record.
  SystemLog& log;
  // Where the user picks a folder (the Windows directory, when none is found).
  FolderChooser& folders;
};

}  // namespace pmw
