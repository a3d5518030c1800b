#include "log/log_journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#include <xxhash.h>

#include "base/json_schreiben.h"
#include "base/json_wert.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "config/store_datei.h"
#include "log/log_datei.h"

namespace ovrel {
namespace {

struct Zeile {
  std::uint64_t folge = 0;
  bool gespeichert = false;  // a save's line, not a change
  std::string text;          // without its line end
  // A change's run (`lauf_text` of its entry) and the run it removed besides
  // ("null" for none), as they stand in `text`.
  std::string lauf;
  std::string alt = "null";
};

// What the journal of one card log holds, kept in memory: every write
// replaces the file with these lines.
struct Journal {
  std::mutex mutex;
  std::vector<Zeile> zeilen;
  std::uint64_t eingearbeitet = 0;  // the newest save in place: every change below it is in log.json
};

std::mutex& journale_mutex() {
  static auto* m = new std::mutex;
  return *m;
}

// Never destroyed: a save may still end while the process does.
Journal& journal(const std::filesystem::path& ziel) {
  static auto* alle = new std::map<std::filesystem::path, std::unique_ptr<Journal>>;
  std::lock_guard lock(journale_mutex());
  auto& j = (*alle)[ziel];
  if (!j) j = std::make_unique<Journal>();
  return *j;
}

std::string lauf_text(const Entry& e) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.feld("production", e.production);
  aus.feld("fingerprint", e.fingerprint);
  aus.feld("started", e.started);
  aus.objekt_ende();
  return aus.nehmen();
}

std::string aenderung_text(std::uint64_t folge, const std::string& alt, const Entry& neu) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.feld("folge", folge);
  aus.schluessel("alt");
  aus.roh(alt);
  aus.schluessel("entry");
  entry_schreiben(aus, neu);
  aus.objekt_ende();
  return aus.nehmen();
}

// Replaces the journal file with `zeilen`; with none left, the file goes.
std::expected<void, std::string> journal_schreiben(const std::filesystem::path& ziel,
                                                   const std::vector<Zeile>& zeilen, Dateisystem& ablage) {
  const std::filesystem::path pfad = log_journal_pfad(ziel);
  if (zeilen.empty()) {
    if (auto weg = ablage.entfernen(pfad); !weg && weg.error() != std::errc::no_such_file_or_directory)
      return std::unexpected(pfad_fehler(pfad, weg.error()));
    if (auto ok = ablage.ordner_sichern(ordner_von(pfad)); !ok)
      return std::unexpected(pfad_fehler(ordner_von(pfad), ok.error()));
    return {};
  }
  std::string text;
  for (const Zeile& z : zeilen) {
    text += z.text;
    text += '\n';
  }
  return store_speichern(
      pfad,
      [&](std::string& aus) {
        aus += text;
        return false;
      },
      ablage);
}

const JsonWert* mitglied(const JsonWert& objekt, std::string_view name) {
  if (objekt.art != JsonWert::Art::Objekt) return nullptr;
  for (std::size_t i = 0; i < objekt.schluessel.size(); ++i)
    if (objekt.schluessel[i] == name) return &objekt.kinder[i];
  return nullptr;
}

std::optional<std::uint64_t> zahl(const JsonWert* w) {
  if (!w || w->art != JsonWert::Art::Natuerlich) return std::nullopt;
  return w->natuerlich;
}

const std::string* text(const JsonWert* w) {
  if (!w || w->art != JsonWert::Art::Text) return nullptr;
  return &w->text;
}

// The hash of the file at `datei` as it is, or nothing when it can't be read.
std::optional<std::uint64_t> datei_pruefwert(const std::filesystem::path& datei, Dateisystem& ablage) {
  auto f = ablage.lesen_oeffnen(datei);
  if (!f) return std::nullopt;
  XXH3_state_t zustand;
  XXH3_64bits_reset(&zustand);
  std::vector<std::byte> puffer(4 << 20);
  for (;;) {
    auto n = (*f)->lesen(puffer);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    XXH3_64bits_update(&zustand, puffer.data(), *n);
  }
  return XXH3_64bits_digest(&zustand);
}

struct Aenderung {
  std::uint64_t folge = 0;
  std::optional<Entry> alt;  // only its run is known
  Entry neu;
};

}  // namespace

std::filesystem::path log_journal_pfad(const std::filesystem::path& ziel) {
  return ordner_von(ziel) / "log-journal.jsonl";
}

std::expected<void, std::string> log_journal_schreiben(const std::filesystem::path& ziel, std::uint64_t folge,
                                                       const Entry* alt, const Entry& neu, Dateisystem& ablage) {
  Journal& j = journal(ziel);
  const std::string lauf = lauf_text(neu);
  std::string alt_text = alt ? lauf_text(*alt) : "null";
  std::lock_guard lock(j.mutex);
  if (folge < j.eingearbeitet) return {};  // a save in place holds it
  std::vector<Zeile> zeilen = j.zeilen;
  // A change of a run the journal holds a change of already takes that one's
  // place: applied after it, it would leave the same. So a running card's
  // journal line grows with its copy instead of one line per change. A
  // change that removed another run passes that on.
  std::set<std::string> alte;
  if (alt_text != "null") alte.insert(alt_text);
  for (const Zeile& z : zeilen)
    if (!z.gespeichert && z.lauf == lauf && z.alt != "null") alte.insert(z.alt);
  if (alte.size() <= 1) {
    if (!alte.empty()) alt_text = *alte.begin();
    std::erase_if(zeilen, [&](const Zeile& z) { return !z.gespeichert && z.lauf == lauf; });
  }
  zeilen.push_back({folge, false, aenderung_text(folge, alt_text, neu), lauf, alt_text});
  if (auto ok = journal_schreiben(ziel, zeilen, ablage); !ok) return ok;
  j.zeilen = std::move(zeilen);
  return {};
}

void log_journal_anwenden(const std::filesystem::path& ziel, std::vector<Entry>& entries, Dateisystem& ablage) {
  auto inhalt = ablage.lesen(log_journal_pfad(ziel));
  if (!inhalt) return;
  std::vector<Zeile> zeilen;
  std::vector<Aenderung> aenderungen;
  std::vector<std::pair<std::uint64_t, std::string>> saves;  // number, hash in hex
  std::uint64_t hoechste = 0;
  std::string_view rest = *inhalt;
  // Whole lines only: what follows the last line end was never finished.
  for (auto ende = rest.find('\n'); ende != std::string_view::npos; ende = rest.find('\n')) {
    const std::string_view zeile = rest.substr(0, ende);
    rest.remove_prefix(ende + 1);
    auto wert = json_parsen(zeile);
    if (!wert) continue;
    auto folge = zahl(mitglied(*wert, "folge"));
    if (auto gespeichert = zahl(mitglied(*wert, "gespeichert"))) {
      const std::string* pruef = text(mitglied(*wert, "log"));
      if (!pruef) continue;
      saves.emplace_back(*gespeichert, *pruef);
      zeilen.push_back({*gespeichert, true, std::string(zeile), {}, "null"});
      hoechste = std::max(hoechste, *gespeichert);
      continue;
    }
    const JsonWert* eintrag = mitglied(*wert, "entry");
    const JsonWert* alt = mitglied(*wert, "alt");
    if (!folge || !eintrag || !alt) continue;
    auto neu = entry_lesen(*eintrag);
    if (!neu) continue;
    Aenderung a{*folge, std::nullopt, std::move(*neu)};
    if (alt->art != JsonWert::Art::Null) {
      const std::string* production = text(mitglied(*alt, "production"));
      const std::string* fingerprint = text(mitglied(*alt, "fingerprint"));
      const std::string* started = text(mitglied(*alt, "started"));
      if (!production || !fingerprint || !started) continue;
      a.alt.emplace();
      a.alt->production = *production;
      a.alt->fingerprint = *fingerprint;
      a.alt->started = *started;
    }
    zeilen.push_back({*folge, false, std::string(zeile), lauf_text(a.neu), a.alt ? lauf_text(*a.alt) : "null"});
    aenderungen.push_back(std::move(a));
    hoechste = std::max(hoechste, *folge);
  }
  // Changes a save in place holds already: those below the newest save whose file log.json is.
  std::uint64_t gehalten = 0;
  if (!saves.empty())
    if (auto pruefwert = datei_pruefwert(ziel, ablage)) {
      const std::string hex = fmt::format("{:016x}", *pruefwert);
      for (const auto& [folge, wert] : saves)
        if (wert == hex) gehalten = std::max(gehalten, folge);
    }
  for (const Aenderung& a : aenderungen) {
    if (a.folge < gehalten) continue;
    std::erase_if(entries, [&](const Entry& e) { return (a.alt && gleicher_lauf(e, *a.alt)) || gleicher_lauf(e, a.neu); });
    entries.push_back(a.neu);
  }
  log_nummern_ab(ziel, hoechste);
  Journal& j = journal(ziel);
  std::lock_guard lock(j.mutex);
  j.zeilen = std::move(zeilen);
}

std::expected<void, std::string> log_journal_vor_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge,
                                                          std::uint64_t pruefwert, Dateisystem& ablage) {
  Journal& j = journal(ziel);
  std::lock_guard lock(j.mutex);
  // Only a journal that holds changes this save holds needs to know it.
  if (std::ranges::none_of(j.zeilen, [&](const Zeile& z) { return !z.gespeichert && z.folge < folge; })) return {};
  std::vector<Zeile> zeilen = j.zeilen;
  zeilen.push_back({folge, true, fmt::format("{{\"gespeichert\":{},\"log\":\"{:016x}\"}}", folge, pruefwert), {}, "null"});
  if (auto ok = journal_schreiben(ziel, zeilen, ablage); !ok) return ok;
  j.zeilen = std::move(zeilen);
  return {};
}

void log_journal_nach_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge, Dateisystem& ablage) {
  Journal& j = journal(ziel);
  std::lock_guard lock(j.mutex);
  j.eingearbeitet = std::max(j.eingearbeitet, folge);
  std::vector<Zeile> zeilen = j.zeilen;
  std::erase_if(zeilen, [&](const Zeile& z) { return z.gespeichert ? z.folge <= folge : z.folge < folge; });
  if (zeilen.size() == j.zeilen.size()) return;
  if (auto ok = journal_schreiben(ziel, zeilen, ablage); !ok) {
    // The lines stay; the save's line tells the start which of them log.json holds.
    melden("could not empty the card log's journal: " + ok.error());
    return;
  }
  j.zeilen = std::move(zeilen);
}

}  // namespace ovrel
