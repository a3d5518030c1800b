#include "log/log_datei.h"

// The state layout of XXH3, kept in a member below.
#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "config/store_datei.h"
#include "platform/seitenspeicher.h"

namespace ovrel {
namespace {

// An entry's content in 128 bits: equal content, equal key. A changed entry
// gets a new key, so a kept text is never written for content it doesn't show.
struct Inhalt {
  XXH64_hash_t lo = 0, hi = 0;
  bool operator==(const Inhalt&) const = default;
};
struct InhaltHash {
  std::size_t operator()(const Inhalt& k) const { return static_cast<std::size_t>(k.lo); }
};

class Pruefer {
 public:
  Pruefer() { XXH3_128bits_reset(&zustand_); }
  void zahl(std::uint64_t z) { XXH3_128bits_update(&zustand_, &z, sizeof z); }
  void zahl(double z) { zahl(std::bit_cast<std::uint64_t>(z)); }
  void text(std::string_view t) {
    zahl(std::uint64_t{t.size()});
    XXH3_128bits_update(&zustand_, t.data(), t.size());
  }
  Inhalt ende() {
    XXH128_hash_t h = XXH3_128bits_digest(&zustand_);
    return {h.low64, h.high64};
  }

 private:
  XXH3_state_t zustand_;
};

Inhalt inhalt_von(const Entry& e) {
  Pruefer p;
  for (const std::string* t : {&e.production, &e.fingerprint, &e.probe, &e.kameramann, &e.device, &e.folder,
                               &e.dest_a, &e.dest_b, &e.status.meldung, &e.started, &e.finished, &e.warnung})
    p.text(*t);
  p.zahl(std::uint64_t{e.card_no});
  p.zahl(e.files);
  p.zahl(e.bytes);
  p.zahl(static_cast<std::uint64_t>(e.status.art));
  p.zahl(std::uint64_t{e.sha256});
  p.zahl(std::uint64_t{e.backups.size()});
  for (const auto& b : e.backups) p.text(b);
  p.zahl(std::uint64_t{e.pruefsummen.size()});
  for (Pruefsumme s : e.pruefsummen) p.zahl(static_cast<std::uint64_t>(s));
  p.zahl(std::uint64_t{e.clips.size()});
  for (const Clip& c : e.clips) {
    p.text(c.name);
    p.zahl(c.dauer);
    p.zahl((std::uint64_t{c.breite} << 32) | c.hoehe);
    p.zahl(c.fps);
    p.text(c.codec);
    p.text(c.timecode);
    p.zahl(std::uint64_t{c.vorschau.has_value()});
    if (c.vorschau) p.text(*c.vorschau);
    p.text(c.sync);
  }
  return p.ende();
}

using Texte = std::unordered_map<Inhalt, std::shared_ptr<const std::string>, InhaltHash>;

// What is kept per log file: the texts of its entries at the last save, the
// order of its saves, and its writer's queue.
struct Logziel {
  std::mutex vorrat_mutex;
  Texte texte;
  std::uint64_t vergeben = 0;
  std::mutex schreib_mutex;
  std::uint64_t geschrieben = 0;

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

std::map<std::filesystem::path, std::unique_ptr<Logziel>>& alle_ziele() {
  static auto* ziele = new std::map<std::filesystem::path, std::unique_ptr<Logziel>>;
  return *ziele;
}

// Never destroyed: detached threads may still save while the process ends.
Logziel& logziel(const std::filesystem::path& ziel) {
  std::lock_guard lock(ziele_mutex());
  auto& z = alle_ziele()[ziel];
  if (!z) z = std::make_unique<Logziel>();
  return *z;
}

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

LogAbzug log_abziehen(const std::vector<Entry>& entries, const std::filesystem::path& ziel) {
  Logziel& z = logziel(ziel);
  LogAbzug abzug{ziel, 0, {}};
  abzug.texte.reserve(entries.size());
  std::lock_guard lock(z.vorrat_mutex);
  Texte neu;
  neu.reserve(entries.size());
  for (const Entry& e : entries) {
    Inhalt k = inhalt_von(e);
    auto& text = neu[k];
    if (!text) {
      auto alt = z.texte.find(k);
      text = alt != z.texte.end() ? alt->second : std::make_shared<const std::string>(entry_text_im_log(e));
    }
    abzug.texte.push_back(text);
  }
  z.texte = std::move(neu);
  abzug.folge = ++z.vergeben;
  return abzug;
}

void log_abzug_speichern(const LogAbzug& abzug, Dateisystem& ablage) {
  Logziel& z = logziel(abzug.ziel);
  std::lock_guard lock(z.schreib_mutex);
  if (abzug.folge <= z.geschrieben) return;  // a later save is already in the file
  z.geschrieben = abzug.folge;
  std::vector<std::string_view> texte;
  texte.reserve(abzug.texte.size());
  for (const auto& t : abzug.texte) texte.push_back(*t);
  // Written piece by piece: a large production's log is never one block in memory.
  (void)store_speichern(abzug.ziel, log_text_stuecke(texte), ablage);
}

void log_abzug_einreihen(LogAbzug abzug, Dateisystem& ablage) {
  Logziel& z = logziel(abzug.ziel);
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
    std::thread([&z] { schreiben_bis_leer(z); }).detach();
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

void log_texte_merken(const std::filesystem::path& ziel, const std::vector<Entry>& entries,
                      const std::vector<std::string_view>& texte) {
  if (texte.size() != entries.size()) return;
  Logziel& z = logziel(ziel);
  std::lock_guard lock(z.vorrat_mutex);
  z.texte.clear();
  for (std::size_t i = 0; i < entries.size(); ++i)
    z.texte.emplace(inhalt_von(entries[i]), std::make_shared<const std::string>(texte[i]));
}

bool gleicher_lauf(const Entry& a, const Entry& b) {
  return a.production == b.production && a.fingerprint == b.fingerprint && a.started == b.started;
}

Entry eintrag_kopieren(const Entry& e) { return e; }

std::vector<Entry> eintraege_der_produktion(const std::vector<Entry>& entries, std::string_view production) {
  std::vector<Entry> auswahl;
  for (const Entry& e : entries)
    if (e.production == production) auswahl.push_back(eintrag_kopieren(e));
  return auswahl;
}

std::vector<std::string> sicherungen_von(const Entry& e) {
  if (!e.backups.empty()) return e.backups;
  if (!e.dest_b.empty()) return {e.dest_b};
  return {};
}

std::string ergebnis_text(const Entry& e) {
  switch (e.status.art) {
    case Kartenstatus::Art::Laeuft: return "Running";
    case Kartenstatus::Art::Verifiziert:
      if (!e.warnung.empty()) return e.warnung;
      return sicherungen_von(e).empty() ? "Saved and verified \u2013 no backup" : "Saved and verified";
    case Kartenstatus::Art::Fehler: return "Error: " + e.status.meldung;
  }
  return {};
}

}  // namespace ovrel
