/*
 * Makes a uniquely named folder on construction and resolves the other members' relative paths
 * below it. Reading and writing go through the host helpers, which throw when a file cannot be
 * opened, so a broken setup stops the test instead of passing unnoticed. The destructor ignores
 * errors reported through its error code.
 */
#include "support/temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pmw::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "pmwarden-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
  // path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only files and folders must not keep the clean-up from working.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& relative) const { return path_ + "/" + relative; }

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  std::string p = file(relative);
  // Folders that already exist are accepted, so several files can be written to one folder.
  fs::create_directories(fs::path(p).parent_path());
  WriteHostFile(p, content);
  return p;
}

bool TempDir::exists(const std::string& relative) const {
  return std::filesystem::exists(file(relative));
}

std::string TempDir::read(const std::string& relative) const { return ReadHostFile(file(relative)); }

std::string TempDir::mkdir(const std::string& relative) const {
  std::string p = file(relative);
  fs::create_directories(p);
  return p;
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteHostFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

unsigned HostMode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + path);
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  return st.st_mode & 07777;
}

void SetHostMode(const std::string& path, unsigned mode) {
  if (::chmod(path.c_str(), mode) != 0) throw std::runtime_error("cannot chmod " + path);
}

}  // namespace pmw::test
