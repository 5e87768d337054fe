/*
 * Works on the text of paths alone, without asking the file system, so "..", links and missing
 * folders are taken as written.
 */
#include "platform/host_paths.h"

namespace pmw {

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::string ParentFolder(const std::string& folder) {
  // "/usr/lib/" is cut to "/usr/lib" and gives "/usr"; "//" stops at "/", which is its own parent.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  size_t slash = f.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return f.substr(0, slash);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ShellWord(const std::string& path) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' ||
           c == '@' || c == '%';
  };
  // An empty path must be quoted as '' or the shell would drop the word.
  bool bare = !path.empty();
  for (char c : path) bare = bare && plain(c);
  if (bare) return path;
  std::string word = "'";
  // Nothing escapes a quote inside single quotes, so each closes the word, adds \' and reopens it.
  for (char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

}  // namespace pmw
