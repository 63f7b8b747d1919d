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
  // What the thread does with `back` until the next settle.
  enum class Under {
    kNothing,
    kReadAhead,    // reads the open file's next buffer into it
    kWriteBehind,  // writes it to the open file
    kCloseBehind,  // writes it and closes a file no longer open under the number
  };

  PageBuffer back;
  std::unique_ptr<Transfer> transfer;  // made at the first transfer
  Under under = Under::kNothing;
  int deferred = 0;  // the failure of a close behind, not yet returned

  Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;
  ~Background() { transfer.reset(); }  // joins the thread: `back` is free after
};

}  // namespace zem
