// What one file number has under way in the background: a large file is read
// ahead into, or written behind from, the number's second buffer `back` by
// the number's own transfer thread, while the program works in the first.
//
// Between the start of a transfer and the settle that waits for it, `back`
// is the thread's: the program neither reads nor writes nor swaps it. The
// record waits for its thread before any of its members goes, so no order of
// the members is needed for that (the buffer must not be freed under a
// thread still writing into it).
#pragma once

#include <memory>

#include "platform/pagebuffer.h"
#include "platform/transfer.h"

namespace zem {

struct Background {
  PageBuffer back;
  std::unique_ptr<Transfer> transfer;  // made at the first transfer
  bool inflight = false;  // a transfer of `back` is under way
  bool closing = false;   // ... and it closes a file no longer open under the number
  int deferred = 0;       // the failure of that close, not yet returned
  bool writeout = false;  // what is written behind is started on its way to the disk
  bool closebehind = false;  // files written under the number are closed behind

  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { transfer.reset(); }  // joins the thread: `back` is free after
};

}  // namespace zem
