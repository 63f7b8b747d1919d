// The keyboard: take a key if one is waiting, or wait for one.
#pragma once

namespace zem {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes one key out of the buffer if one is waiting; never waits.
  virtual bool inkey() = 0;
  // Waits, without spinning, until a key has been taken or keyboard input is
  // at its end (closed, or not a terminal and exhausted).
  virtual void waitkey() = 0;
  // Whether the keys come from a user at a terminal.
  virtual bool interactive() const { return true; }
};

}  // namespace zem
