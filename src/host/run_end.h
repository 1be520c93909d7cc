// The ways a run ends from deep inside a step. They are caught in one place, the driver, which
// turns each into its screen output and exit code after the exit handler has run.
#pragma once

#include <stdexcept>
#include <string>

namespace brdshufl {

// A failed operation that no step handles itself: "Runtime error NNN at LOCATION: REASON." and
// exit code NNN, the DOS error number. LOCATION is the operation and, for a file, its real
// path ("open /srv/qbbs/MSGCFG.DAT", host::FileLocation). `notice`, when not empty, is a line
// shown before it that explains the failure further. `reason`, when not empty, says what
// happened in place of the words for the error number, where those would mislead.
class RunError : public std::runtime_error {
 public:
  RunError(int code, std::string location, std::string notice = {}, std::string reason = {});

  int code() const { return code_; }
  const std::string& location() const { return location_; }
  const std::string& notice() const { return notice_; }
  const std::string& reason() const { return reason_; }

 private:
  int code_;
  std::string location_;
  std::string notice_;
  std::string reason_;
};

// Whether a stop leaves the work its switch asks for undone: the usage text after a word that
// is not a switch, a refusal, a stop the program explains. The usage text asked for (--help),
// the version and the end of a finished check are done.
enum class HaltKind { kNotDone, kDone };

// A stop that the program reports with its own message, already shown: exit code `code`.
struct Halt {
  int Code;
  HaltKind Kind = HaltKind::kNotDone;
};

// The operator broke off the run (Ctrl-C, or SIGTERM or SIGHUP): the line "^C", exit code 255.
struct OperatorBreak {};

// "Runtime error NNN at LOCATION: REASON." for `error`, REASON being its own reason or else the
// fixed words for its number (host/dos_errors.h).
std::string RuntimeErrorLine(const RunError& error);

}  // namespace brdshufl
