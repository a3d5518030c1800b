#include "app/kartenfluss/log_eintragen.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/meldung.h"
#include "log/jetzt_text.h"
#include "log/log_datei.h"
#include "log/log_journal.h"

namespace ovrel {

namespace {

// Changes the card log under its lock with `aendern` (false: nothing to
// save, answers 0), then hands the save to the writer, outside the lock:
// neither the page's snapshot nor the card's tile waits for the disk.
// Answers the save's number.
template <typename Aendern>
std::uint64_t aendern_und_speichern(AppState& app, Aendern&& aendern) {
  LogAbzug abzug;
  {
    auto entries = app.entries.sperren();
    if (!aendern(*entries)) return 0;
    abzug = log_abziehen(entries->geteilt(), app.log_pfad());
  }
  const std::uint64_t folge = abzug.folge;
  log_abzug_einreihen(std::move(abzug), app.umgebung.fs());
  return folge;
}

// `jetzt`, or the next second that no run of the production's entries with
// the fingerprint of `neu` started in; the run of `alt` doesn't count.
std::string freie_startzeit(const Logbuch& entries, const Entry* alt, const Entry& neu,
                            std::chrono::system_clock::time_point jetzt) {
  std::vector<Entry> gleiche = entries.mit_fingerabdruck(neu.production, neu.fingerprint);
  if (alt) std::erase_if(gleiche, [&](const Entry& e) { return gleicher_lauf(e, *alt); });
  std::string text = zeit_text(jetzt);
  while (std::ranges::any_of(gleiche, [&](const Entry& e) { return e.started == text; })) {
    jetzt += std::chrono::seconds(1);
    text = zeit_text(jetzt);
  }
  return text;
}

}  // namespace

std::uint64_t log_eintragen(AppState& app, const Entry* alt, const Entry& neu) {
  return aendern_und_speichern(app, [&](auto& entries) {
    entries.entfernen_wenn([&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
    entries.anhaengen(eintrag_kopieren(neu));
    return true;
  });
}

std::uint64_t log_laufend_eintragen(AppState& app, const Entry* alt, Entry& neu) {
  const auto jetzt = app.umgebung.jetzt();
  std::uint64_t nummer = 0;
  {
    auto entries = app.entries.sperren();
    // Picked and stored in one hold of the lock: a card of the same layout
    // started meanwhile sees this one's start as taken.
    neu.started = freie_startzeit(*entries, alt, neu, jetzt);
    entries->entfernen_wenn([&](const Entry& e) { return (alt && gleicher_lauf(e, *alt)) || gleicher_lauf(e, neu); });
    entries->anhaengen(eintrag_kopieren(neu));
    nummer = log_nummer_ziehen(app.log_pfad());
  }
  auto ok = log_journal_schreiben(app.log_pfad(), nummer, alt, neu, app.umgebung.fs());
  if (ok) return 0;
  melden("the card log's journal could not be written, the whole card log is saved instead: " + ok.error());
  // The change is in the list already: the save of it as it is now holds it.
  return aendern_und_speichern(app, [](auto&) { return true; });
}

void log_laufend_aendern(AppState& app, const Entry& neu) {
  std::uint64_t nummer = 0;
  {
    auto entries = app.entries.sperren();
    const auto& liste = entries->eintraege();
    auto stelle = std::ranges::find_if(liste, [&](const Entry& e) { return gleicher_lauf(e, neu); });
    if (stelle == liste.end()) return;
    entries->aendern(static_cast<std::size_t>(stelle - liste.begin()), [&](Entry& e) { e = eintrag_kopieren(neu); });
    nummer = log_nummer_ziehen(app.log_pfad());
  }
  auto ok = log_journal_schreiben(app.log_pfad(), nummer, nullptr, neu, app.umgebung.fs());
  if (ok) return;
  // What the change holds (the checksums of files verified) is kept as the
  // running entry is: through a save of the whole log, waited for.
  melden("the card log's journal could not be written, the whole card log is saved instead: " + ok.error());
  log_abwarten(app.log_pfad(), aendern_und_speichern(app, [](auto&) { return true; }));
}

std::uint64_t log_lauf_aendern(AppState& app, const Entry& lauf, const std::function<bool(Entry&)>& aendern) {
  return aendern_und_speichern(app, [&](auto& entries) {
    const auto& liste = entries.eintraege();
    auto stelle = std::ranges::find_if(liste, [&](const Entry& e) { return gleicher_lauf(e, lauf); });
    if (stelle == liste.end()) return false;
    Entry neu = eintrag_kopieren(*stelle);
    if (!aendern(neu)) return false;
    // Stored last, as log_eintragen stores a run.
    entries.entfernen_wenn([&](const Entry& e) { return gleicher_lauf(e, lauf); });
    entries.anhaengen(std::move(neu));
    return true;
  });
}

std::uint64_t log_austragen(AppState& app, const Entry& eintrag) {
  return aendern_und_speichern(app, [&](auto& entries) {
    entries.entfernen_wenn([&](const Entry& e) { return gleicher_lauf(e, eintrag); });
    return true;
  });
}

void log_eintrag_abwarten(AppState& app, std::uint64_t folge) { log_abwarten(app.log_pfad(), folge); }

namespace {

// By card-log file, as the log's writer keeps its saves. Never destroyed:
// card threads may still end while the process does.
struct OhneLog {
  std::mutex mutex;
  std::map<std::filesystem::path, std::vector<KachelOhneLog>> kacheln;
};

OhneLog& ohne_log() {
  static auto* o = new OhneLog;
  return *o;
}

}  // namespace

void kachel_ohne_log_merken(const AppState& app, KachelOhneLog k) {
  OhneLog& o = ohne_log();
  std::lock_guard lock(o.mutex);
  o.kacheln[app.log_pfad()].push_back(std::move(k));
}

std::vector<KachelOhneLog> kacheln_mit_log(const AppState& app) {
  const std::filesystem::path pfad = app.log_pfad();
  std::vector<KachelOhneLog> wieder;
  OhneLog& o = ohne_log();
  std::lock_guard lock(o.mutex);
  auto it = o.kacheln.find(pfad);
  if (it == o.kacheln.end()) return wieder;
  std::erase_if(it->second, [&](KachelOhneLog& k) {
    if (!log_gesichert(pfad, k.folge)) return false;
    wieder.push_back(std::move(k));
    return true;
  });
  return wieder;
}

}  // namespace ovrel
