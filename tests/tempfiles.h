// A temporary working directory for a test, and host files read and written
// whole. Nothing of the program: tests of every layer use them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace zem::testing {

// A fresh directory that the test works in; the working directory is set to
// it and put back, and the directory removed, at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string oldcwd_;
};

// Files by host path, relative to the working directory.
void writefile(const std::string& path, const std::string& content);
std::string readfile(const std::string& path);
bool exists(const std::string& path);
void makedir(const std::string& path);
void makereadonly(const std::string& path);
// Sorted names of the files and directories in a directory.
std::vector<std::string> listdir(const std::string& path = ".");
// Lines joined with CR LF after each.
std::string crlf(std::initializer_list<std::string> lines);
std::string crlf(const std::vector<std::string>& lines);
// Splits on CR LF (a last line without it counts too).
std::vector<std::string> lines(const std::string& content);

}  // namespace zem::testing
