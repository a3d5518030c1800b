// A program that stays running and answers one request after another on
// its standard input, such as ExifTool in its "-stay_open" mode: one start
// serves any number of requests.
//
// The program gets its arguments as a vector, never through a shell, and
// inherits no file descriptor beyond 0-2; its standard error goes to
// /dev/null. A program that ends or stops reading never stops ours: writing
// to it then fails with an error, it raises no signal. The program ends with
// this process however it ends (the kernel kills it; platform/prozess.h),
// and one that passes a request's time or output limit is killed.
//
// One object is used by one thread at a time; separate objects are
// independent.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/prozess.h"

namespace ovrel {

class DialogProzess {
 public:
  // Starts the program; fails with "{program}: {system error}". `abschied`
  // is what tells it to end: written when the object goes.
  static std::expected<std::unique_ptr<DialogProzess>, std::string> starten(const ProzessBefehl& befehl,
                                                                           std::string abschied = {});

  // Writes `anfrage` whole, reading standard output meanwhile, until the
  // output ends with `ende`; gives the output before `ende`. Fails when the
  // program ends or closes its output first, a pipe fails, or the answer
  // passes `grenzen` (its time from the call, its time without output, its
  // bytes, or its ceiling on a wall clock from the call; the program is
  // killed then, with the text of prozess.h's limits); the object is of no
  // further use then.
  virtual std::expected<std::string, std::string> fragen(std::string_view anfrage, std::string_view ende,
                                                         const ProzessGrenzen& grenzen = {}) = 0;

  // Writes `abschied`, closes the program's input and waits for it up to
  // two seconds before killing it (and, should it not die, for two more:
  // then it is reaped once it ends, kind_starten.h).
  virtual ~DialogProzess() = default;
};

}  // namespace ovrel
