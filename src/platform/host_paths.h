// Host paths as strings, the few operations every part needs, in one
// place: joining a folder and a name, a folder's parent, a file's folder.
#pragma once

#include <string>

namespace pmw {

// Joins a folder and a name with exactly one "/" between them.
std::string JoinPath(const std::string& dir, const std::string& name);

// The folder that holds `folder` (trailing slashes ignored): "/" for a
// folder of the root, "." for a bare name.
std::string ParentFolder(const std::string& folder);

// The folder part of a file's path, with its "/" ("" for a bare name).
std::string FolderOf(const std::string& path);

// A path as one word of a POSIX shell's command line, for the commands
// that messages suggest: bare when every character is one the shell
// takes as it is, else in single quotes, so that a folder named "W;id;#"
// is a name when the command is pasted, never a command of its own.
std::string ShellWord(const std::string& path);

}  // namespace pmw
