// The keyboard: take a key if one is waiting, or wait for one.
#pragma once

#include <deque>

namespace zem {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes one key out of the buffer if one is waiting; never waits.
  virtual bool inkey() = 0;
  // Waits, without spinning, until a key has been taken or keyboard input is
  // at its end (closed, or not a terminal and exhausted).
  virtual void waitkey() = 0;
};

// A keyboard with a script of keys: each entry is a key press.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(int keys = 0) : keys_(keys) {}
  void press(int n = 1) { keys_ += n; }
  bool inkey() override {
    if (keys_ == 0) return false;
    --keys_;
    ++taken_;
    return true;
  }
  void waitkey() override {
    ++waits_;
    inkey();
  }
  int waiting() const { return keys_; }
  int taken() const { return taken_; }
  int waits() const { return waits_; }

 private:
  int keys_;
  int taken_ = 0;
  int waits_ = 0;
};

}  // namespace zem
