/*
 * Gives a test a directory of its own and reads and writes whole files in it. While a TempDir
 * lives, the process's working directory is inside it, so the helpers' relative paths land there.
 * Reading and writing throw on failure, while the destructor drops its errors.
 */
#include "tests/tempfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zem::testing {

namespace fsys = std::filesystem;

TempDir::TempDir() {
  oldcwd_ = fsys::current_path().string();
  std::string templ = (fsys::temp_directory_path() / "zemplaro-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so templ holds the real name afterwards.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
  fsys::current_path(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leaves the directory before deleting it; the error_code overload does not throw on failure.
  fsys::current_path(oldcwd_, ec);
  // Read-only files and directories left by a test must not stop the clean-up.
  for (auto& e : fsys::recursive_directory_iterator(path_, ec))
    fsys::permissions(e.path(), fsys::perms::owner_all, fsys::perm_options::add, ec);
  fsys::remove_all(path_, ec);
}

void writefile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string readfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file sets failbit on s, but str() still returns "".
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling symlink counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

void makedir(const std::string& path) { fsys::create_directories(path); }

void makereadonly(const std::string& path) { ::chmod(path.c_str(), 0444); }

std::vector<std::string> listdir(const std::string& path) {
  std::vector<std::string> names;
  for (auto& e : fsys::directory_iterator(path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The explicit vector selects the other overload; a braced list would call this one again.
std::string crlf(std::initializer_list<std::string> ls) { return crlf(std::vector<std::string>(ls)); }

std::string crlf(const std::vector<std::string>& ls) {
  std::string s;
  for (auto& l : ls) s += l + "\r\n";
  return s;
}

// "a\r\nb" gives "a" and "b", "a\r\n" only "a"; a lone LF stays inside its line.
std::vector<std::string> lines(const std::string& content) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < content.size()) {
    auto end = content.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(content.substr(start));
      break;
    }
    out.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

}  // namespace zem::testing
