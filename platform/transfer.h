// One buffer at a time moved between a file and memory by a thread of its
// own, while the program goes on with another buffer: a file being read is
// read ahead, a file being written is written behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/bytesource.h"
#include "platform/filesys.h"

namespace zem {

class Transfer {
 public:
  explicit Transfer(FileSystem& fs);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Starts reading up to n bytes at the file's position into buf, or writing
  // n bytes of buf (and then, with `writeout`, starting to write the file out
  // to the disk). The buffer is the thread's until wait() returns.
  void read(int handle, char* buf, std::size_t n);
  // The same from a byte source in place of a file.
  void read(ByteSource& source, char* buf, std::size_t n);
  void write(int handle, const char* buf, std::size_t n, bool writeout);
  // Writes n bytes of buf and then closes the file (also when the write
  // failed); the code is the write's, or else the close's.
  void writeclose(int handle, const char* buf, std::size_t n);
  // Waits for the transfer under way to finish; returns its code (0 when
  // none was under way) and, for a read, the bytes read.
  int wait(std::size_t& got);
  int wait() {
    std::size_t got = 0;
    return wait(got);
  }

 private:
  void start(bool writing, bool writeout, int handle, char* buf, std::size_t n, bool closing = false,
             ByteSource* source = nullptr);
  void run();

  FileSystem& fs_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool busy_ = false;     // a transfer was started and not waited for
  bool queued_ = false;   // ... and the thread has not finished it yet
  bool quit_ = false;
  bool writing_ = false;
  bool writeout_ = false;
  bool closing_ = false;
  int handle_ = -1;
  ByteSource* source_ = nullptr;
  char* buf_ = nullptr;
  std::size_t n_ = 0;
  std::size_t got_ = 0;
  int code_ = 0;
  std::thread thread_;  // last: starts once the rest is set up
};

}  // namespace zem
