// The keyboard: single keys for the program's yes/no question.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace brdshufl::host {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // The next key, or nullopt at the end of the input. Throws OperatorBreak when a break
  // arrives while it waits.
  virtual std::optional<uint8_t> ReadKey() = 0;
  // Gives the terminal back the mode it had before the run.
  virtual void Restore() {}
};

// Keys from standard input. From a terminal: one key at a time, without echo and without
// waiting for Enter; while the run lasts, typed keys are not echoed, so they cannot disturb
// the screen. From a pipe or a file: the next byte.
class StandardInputKeyboard : public Keyboard {
 public:
  StandardInputKeyboard();
  ~StandardInputKeyboard() override;

  std::optional<uint8_t> ReadKey() override;
  void Restore() override;

 private:
  // The terminal's or console's modes, as the system keeps them.
  struct Modes;
  std::unique_ptr<Modes> modes_;
};

// Keys given in advance, for tests; after the last one the input has ended.
class ScriptedKeyboard : public Keyboard {
 public:
  explicit ScriptedKeyboard(std::string keys) : keys_(std::move(keys)) {}
  std::optional<uint8_t> ReadKey() override;
  size_t keys_read() const { return next_; }

 private:
  std::string keys_;
  size_t next_ = 0;
};

}  // namespace brdshufl::host
