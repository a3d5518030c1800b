#include "log/log_datei.h"

#include "log/kartenstand.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#include <xxhash.h>

#include "base/pfad_text.h"
#include "config/store_datei.h"
#include "log/log_journal.h"
#include "platform/prioritaet.h"
#include "platform/seitenspeicher.h"

namespace ovrel {
namespace {

// What is kept per log file: the order of its saves and its writer's queue.
struct Logziel {
  std::mutex vorrat_mutex;
  std::uint64_t vergeben = 0;
  std::mutex schreib_mutex;
  std::uint64_t geschrieben = 0;
  // Why the save written last failed; its own lock, so that asking never
  // waits for a save that waits for the disk.
  std::mutex fehler_mutex;
  std::optional<std::string> fehler;
  std::uint64_t gut = 0;  // the newest save written without failure

  std::mutex warte_mutex;
  std::condition_variable erledigt_cv;
  std::optional<LogAbzug> offen;  // the newest save handed and not yet taken by the writer
  Dateisystem* offen_ablage = nullptr;
  std::uint64_t eingereiht = 0;   // the newest save handed
  std::uint64_t erledigt = 0;     // every handed save up to this one is done
  bool schreiber_laeuft = false;
};

std::mutex& ziele_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

std::map<std::filesystem::path, std::shared_ptr<Logziel>>& alle_ziele() {
  static auto* ziele = new std::map<std::filesystem::path, std::shared_ptr<Logziel>>;
  return *ziele;
}

// Never destroyed: a writer may still save while the process ends, and it
// shares its file's record besides.
std::shared_ptr<Logziel> logziel_geteilt(const std::filesystem::path& ziel) {
  std::lock_guard lock(ziele_mutex());
  auto& z = alle_ziele()[ziel];
  if (!z) z = std::make_shared<Logziel>();
  return z;
}

Logziel& logziel(const std::filesystem::path& ziel) { return *logziel_geteilt(ziel); }

// The writer of one file: takes the newest waiting save until none waits.
void schreiben_bis_leer(Logziel& z) {
  std::unique_lock lock(z.warte_mutex);
  while (z.offen) {
    LogAbzug abzug = std::move(*z.offen);
    Dateisystem* ablage = z.offen_ablage;
    z.offen.reset();
    lock.unlock();
    try {
      log_abzug_speichern(abzug, *ablage);
    } catch (...) {
      // The previous file stays; the next save writes every entry again.
    }
    lock.lock();
    z.erledigt = std::max(z.erledigt, abzug.folge);
    z.erledigt_cv.notify_all();
  }
  z.schreiber_laeuft = false;
  z.erledigt_cv.notify_all();
  lock.unlock();
  // A save of a large log, and the card around it, free tens of MiB that the
  // allocator would keep for good.
  freien_speicher_abgeben();
}

}  // namespace

LogAbzug log_abziehen(std::vector<std::shared_ptr<const Entry>> entries, const std::filesystem::path& ziel) {
  Logziel& z = logziel(ziel);
  // The text is made by the writer, outside the lock.
  LogAbzug abzug{ziel, 0, std::move(entries)};
  std::lock_guard lock(z.vorrat_mutex);
  abzug.folge = ++z.vergeben;
  return abzug;
}

LogAbzug log_abziehen(const std::vector<Entry>& entries, const std::filesystem::path& ziel) {
  std::vector<std::shared_ptr<const Entry>> geteilt;
  geteilt.reserve(entries.size());
  for (const Entry& e : entries) geteilt.push_back(std::make_shared<const Entry>(e));
  return log_abziehen(std::move(geteilt), ziel);
}

std::uint64_t log_nummer_ziehen(const std::filesystem::path& ziel) {
  Logziel& z = logziel(ziel);
  std::lock_guard lock(z.vorrat_mutex);
  return ++z.vergeben;
}

void log_nummern_ab(const std::filesystem::path& ziel, std::uint64_t folge) {
  Logziel& z = logziel(ziel);
  std::lock_guard lock(z.vorrat_mutex);
  z.vergeben = std::max(z.vergeben, folge);
}

void log_abzug_speichern(const LogAbzug& abzug, Dateisystem& ablage) {
  Logziel& z = logziel(abzug.ziel);
  std::lock_guard lock(z.schreib_mutex);
  if (abzug.folge <= z.geschrieben) return;  // a later save is already in the file
  z.geschrieben = abzug.folge;
  // Written entry by entry as their texts are made: a large production's
  // log is never one block in memory.
  const std::vector<std::shared_ptr<const Entry>>& entries = abzug.eintraege;
  std::size_t naechster = 0;
  bool ende = false;
  // The file's hash, made as it is written, names it in the journal.
  XXH3_state_t pruef;
  XXH3_64bits_reset(&pruef);
  auto stueck = [&](std::string& aus) {
    if (ende) return false;
    if (entries.empty()) {
      aus += log_text_stuecke({})[0];
      ende = true;
      return false;
    }
    aus += naechster == 0 ? "{\n  \"entries\": [\n    " : ",\n    ";
    entry_text_anhaengen(aus, *entries[naechster]);
    if (++naechster == entries.size()) {
      aus += "\n  ]\n}";
      ende = true;
      return false;
    }
    return true;
  };
  auto ok = store_speichern(
      abzug.ziel,
      [&](std::string& aus) {
        const std::size_t vorher = aus.size();
        const bool weiter = stueck(aus);
        XXH3_64bits_update(&pruef, aus.data() + vorher, aus.size() - vorher);
        return weiter;
      },
      [&] { return log_journal_vor_ersetzen(abzug.ziel, abzug.folge, XXH3_64bits_digest(&pruef), ablage); },
      ablage);
  if (ok) log_journal_nach_ersetzen(abzug.ziel, abzug.folge, XXH3_64bits_digest(&pruef), ablage);
  std::lock_guard fehler_lock(z.fehler_mutex);
  if (ok) {
    z.fehler.reset();
    z.gut = std::max(z.gut, abzug.folge);
  } else {
    // "{path}: {reason}", the path one in the log's folder: the reason alone.
    std::string_view text = ok.error();
    const std::string ordner = pfad_text(abzug.ziel.parent_path());
    if (text.starts_with(ordner))
      if (auto trenner = text.find(": ", ordner.size()); trenner != std::string_view::npos)
        text.remove_prefix(trenner + 2);
    z.fehler = std::string(text);
  }
}

std::optional<std::string> log_speicherfehler(const std::filesystem::path& ziel) {
  Logziel& z = logziel(ziel);
  std::lock_guard lock(z.fehler_mutex);
  return z.fehler;
}

bool log_gesichert(const std::filesystem::path& ziel, std::uint64_t folge) {
  Logziel& z = logziel(ziel);
  std::lock_guard lock(z.fehler_mutex);
  return z.gut >= folge;
}

void log_abzug_einreihen(LogAbzug abzug, Dateisystem& ablage) {
  std::shared_ptr<Logziel> geteilt = logziel_geteilt(abzug.ziel);
  Logziel& z = *geteilt;
  {
    std::lock_guard lock(z.warte_mutex);
    z.eingereiht = std::max(z.eingereiht, abzug.folge);
    if (!z.offen || z.offen->folge < abzug.folge) {
      z.offen = std::move(abzug);
      z.offen_ablage = &ablage;
    }
    if (z.schreiber_laeuft) return;
    z.schreiber_laeuft = true;
  }
  try {
    // The writer ends by itself once no save waits; `log_alle_abwarten` waits for it.
    // A large production's log takes a core for seconds to write, while cards
    // copy and the window draws them: the writer gives way to both.
    std::thread([geteilt] {
      thread_niedrig_einstufen();
      schreiben_bis_leer(*geteilt);
    }).detach();
  } catch (...) {
    schreiben_bis_leer(z);  // no thread to be had: written here
  }
}

void log_abwarten(const std::filesystem::path& ziel, std::uint64_t folge) {
  Logziel& z = logziel(ziel);
  std::unique_lock lock(z.warte_mutex);
  folge = std::min(folge, z.eingereiht);  // a save never handed isn't waited for
  z.erledigt_cv.wait(lock, [&] { return z.erledigt >= folge; });
}

bool log_alle_abwarten(std::chrono::milliseconds frist) {
  const auto ende = std::chrono::steady_clock::now() + frist;
  std::vector<Logziel*> ziele;
  {
    std::lock_guard lock(ziele_mutex());
    for (auto& [pfad, z] : alle_ziele()) ziele.push_back(z.get());
  }
  bool fertig = true;
  for (Logziel* z : ziele) {
    std::unique_lock lock(z->warte_mutex);
    fertig = z->erledigt_cv.wait_until(lock, ende, [z] { return z->erledigt >= z->eingereiht; }) && fertig;
  }
  return fertig;
}

void log_speichern(const std::vector<Entry>& entries, const std::filesystem::path& ziel, Dateisystem& ablage) {
  log_abzug_speichern(log_abziehen(entries, ziel), ablage);
}

std::optional<std::vector<Entry>> log_stueckweise_lesen(const std::filesystem::path& datei, Dateisystem& ablage,
                                                        std::vector<Ungelesen>* ungelesen) {
  if (ungelesen) ungelesen->clear();
  auto f = ablage.lesen_oeffnen(datei);
  if (!f) return std::nullopt;
  LogStueckleser leser(ungelesen != nullptr);
  std::vector<std::byte> puffer(16 << 20);
  for (;;) {
    auto n = (*f)->lesen(puffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    if (!leser.weiter(std::string_view(reinterpret_cast<const char*>(puffer.data()), *n))) return std::nullopt;
  }
  auto eintraege = leser.ende();
  if (eintraege && ungelesen) *ungelesen = leser.ungelesen();
  return eintraege;
}

bool gleicher_lauf(const Entry& a, const Entry& b) {
  return a.production == b.production && a.fingerprint == b.fingerprint && a.started == b.started;
}

Entry eintrag_kopieren(const Entry& e) { return e; }

std::vector<Entry> eintraege_der_produktion(const std::vector<std::shared_ptr<const Entry>>& entries,
                                            std::string_view production) {
  std::vector<Entry> auswahl;
  for (const auto& e : entries)
    if (e->production == production) auswahl.push_back(eintrag_kopieren(*e));
  return auswahl;
}

std::vector<std::string> sicherungen_von(const Entry& e) {
  if (!e.backups.empty()) return e.backups;
  if (!e.dest_b.empty()) return {e.dest_b};
  return {};
}

std::string ergebnis_text(const Entry& e) { return kartenstand(e).text; }

bool pruefung_beanstandet(const Entry& e) { return kartenstand(e).art == Kartenstand::Art::Beanstandet; }

bool kopien_verifiziert(const Entry& e) { return kartenstand(e).verifiziert(); }

}  // namespace ovrel
