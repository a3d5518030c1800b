#include "app/programm_ende.h"

#include <algorithm>

#include "app/befehle/aufgaben.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/ton_sync_dienst.h"
#include "app/programm_faeden.h"
#include "base/meldung.h"
#include "log/log_datei.h"

namespace ovrel {

void programm_beenden(Aufgaben* aufgaben, Endfristen fristen) {
  using namespace std::chrono;
  ton_sync_dienst().anhalten();
  programm_faeden().anhalten();
  const auto ende = steady_clock::now() + fristen.faeden;
  auto rest = [&ende] { return std::max(milliseconds(0), duration_cast<milliseconds>(ende - steady_clock::now())); };
  // Threads that can stop do so now: card threads at their next step or the
  // next block of their copy, before they hand the card log anything more.
  bool alle = programm_faeden().abwarten(rest());
  alle = ton_sync_dienst().beenden(rest()) && alle;
  if (aufgaben) alle = aufgaben->abwarten(rest()) && alle;
  // The saves already handed on are written first (a disk that hangs
  // doesn't keep the process for long).
  if (!log_alle_abwarten(fristen.log)) melden("the card log's last save was not written before the end");
  // The companion link sends what was queued for it, within what is left.
  alle = companion_beenden(std::max(rest(), milliseconds(500))) && alle;
  if (!alle) melden("the program ended with work still running");
}

}  // namespace ovrel
