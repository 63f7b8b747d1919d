// What the tests share: a temporary working directory with the whole fake
// platform around it (host files with fault injection, a virtual screen, a
// scripted keyboard, the listing interpreter, a recording program replacer).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/runstate.h"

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

class Rig {
 public:
  Rig();
  TempDir tmp;
  HostFileSystem host;
  FaultyFileSystem fs{host};
  ScreenModel screen;
  ScriptedKeyboard kbd;
  ListingInterpreter shell{fs};
  RecordingReplacer exec;
  Platform platform() { return Platform{fs, screen, kbd, shell, exec}; }
  // A Sys with the error settings of a run in place (log in the temp dir)
  // and the ordinary trap armed.
  Sys sys{platform()};

  // The temp directory in DOS form ("C:\tmp\...").
  std::string dosdir() const;
  // The lines of the error log (empty when there is none).
  std::vector<std::string> log() const;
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

// Puts the error settings of a run into `sys`, with the log in `dosdir`.
void armlog(Sys& sys, const std::string& dosdir);

}  // namespace zem::testing
