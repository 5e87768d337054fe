// A fresh folder under the system's temporary folder, removed with
// everything in it when the test ends.
#pragma once

#include <string>

namespace pmw::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string file(const std::string& relative) const;
  // Writes bytes to a file below the folder, making folders as needed.
  std::string write(const std::string& relative, const std::string& content) const;
  std::string read(const std::string& relative) const;
  std::string mkdir(const std::string& relative) const;
  bool exists(const std::string& relative) const;

 private:
  std::string path_;
};

// Whole-file helpers on host paths, outside the system's file layer.
std::string ReadHostFile(const std::string& path);
void WriteHostFile(const std::string& path, const std::string& content);
unsigned HostMode(const std::string& path);
void SetHostMode(const std::string& path, unsigned mode);

}  // namespace pmw::test
