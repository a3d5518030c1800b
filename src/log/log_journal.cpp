#include "log/log_journal.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <set>

#define XXH_STATIC_LINKING_ONLY  // the hash state on the stack
#include <xxhash.h>

#include "base/json_schreiben.h"
#include "base/json_wert.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "config/store_datei.h"
#include "log/log_datei.h"
#include "log/ungelesen_hinweis.h"
#include "platform/ortszeit.h"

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
  std::vector<Zeile> zeilen;  // after the line that ties them to log.json
  std::uint64_t eingearbeitet = 0;  // the newest save in place: every change below it is in log.json
  // The hash of the log.json the lines apply to, none when there is none;
  // known from the start, a save in place, or read when first needed.
  bool basis_bekannt = false;
  std::optional<std::uint64_t> basis;
  bool datei_da = false;  // the file holds these lines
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

// The folder of `ziel` as the journal names it: with its links resolved,
// so the same folder reached another way is still itself.
std::string ordner_text(const std::filesystem::path& ziel, Dateisystem& ablage) {
  return pfad_text(schwach_kanonisch(ablage, ordner_von(ziel)));
}

// The journal's first line: the log.json its changes apply to, by its hash
// (null: there was none), and the data folder it was written in.
std::string bindung_text(const std::filesystem::path& ziel, const std::optional<std::uint64_t>& basis,
                         Dateisystem& ablage) {
  JsonSchreiber aus(false);
  aus.objekt_anfang();
  aus.schluessel("log");
  if (basis) aus.text(fmt::format("{:016x}", *basis));
  else aus.null();
  aus.feld("ordner", ordner_text(ziel, ablage));
  aus.objekt_ende();
  return aus.nehmen();
}

// Replaces the journal file with `zeilen` after the line that ties them to
// the log.json hashed `basis`; with none left, the file goes.
std::expected<void, std::string> journal_schreiben(const std::filesystem::path& ziel,
                                                   const std::optional<std::uint64_t>& basis,
                                                   const std::vector<Zeile>& zeilen, Dateisystem& ablage) {
  const std::filesystem::path pfad = log_journal_pfad(ziel);
  if (zeilen.empty()) {
    if (auto behalten = original_behalten(pfad, ablage); !behalten) return behalten;
    if (auto weg = ablage.entfernen(pfad); !weg && weg.error() != std::errc::no_such_file_or_directory)
      return std::unexpected(pfad_fehler(pfad, weg.error()));
    if (auto ok = ablage.ordner_sichern(ordner_von(pfad)); !ok)
      return std::unexpected(pfad_fehler(ordner_von(pfad), ok.error()));
    return {};
  }
  std::string text = bindung_text(ziel, basis, ablage);
  text += '\n';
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

// The hash of the file at `datei` as it is, nothing when there is none, or
// why it can't be read.
std::expected<std::optional<std::uint64_t>, std::string> datei_pruefwert(const std::filesystem::path& datei,
                                                                         Dateisystem& ablage) {
  auto f = ablage.lesen_oeffnen(datei);
  if (!f && f.error() == std::errc::no_such_file_or_directory) return std::nullopt;
  if (!f) return std::unexpected(pfad_fehler(datei, f.error()));
  XXH3_state_t zustand;
  XXH3_64bits_reset(&zustand);
  std::vector<std::byte> puffer(4 << 20);
  for (;;) {
    auto n = (*f)->lesen(puffer);
    if (!n) return std::unexpected(pfad_fehler(datei, n.error()));
    if (*n == 0) break;
    XXH3_64bits_update(&zustand, puffer.data(), *n);
  }
  return XXH3_64bits_digest(&zustand);
}

// Makes sure `j` knows the log.json its lines apply to: at the first write
// of a process that neither read the journal at start nor saved the log.
std::expected<void, std::string> basis_kennen(Journal& j, const std::filesystem::path& ziel, Dateisystem& ablage) {
  if (j.basis_bekannt) return {};
  auto pruefwert = datei_pruefwert(ziel, ablage);
  if (!pruefwert) return std::unexpected(pruefwert.error());
  j.basis = *pruefwert;
  j.basis_bekannt = true;
  return {};
}

// A run as the key of an index: production, fingerprint and start, each with
// its length in front, so no two runs share a key.
std::string lauf_schluessel(const Entry& e) {
  std::string k;
  for (const std::string* teil : {&e.production, &e.fingerprint, &e.started}) {
    k += std::to_string(teil->size());
    k += ':';
    k += *teil;
  }
  return k;
}

// A journal found beside log.json that isn't its own is moved aside under a
// name of its own, with the local time of its last write, and never taken
// in. Answers the name it is kept as.
std::expected<std::filesystem::path, std::string> beiseite_legen(const std::filesystem::path& datei,
                                                                 Dateisystem& ablage) {
  std::string basis = datei.native() + ".not-this-log";
  if (auto status = ablage.status(datei)) {
    const auto geschrieben = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(status->geaendert));
    std::tm zeit = ortszeit(geschrieben);
    char stempel[32];
    std::strftime(stempel, sizeof stempel, "-%Y%m%d-%H%M%S", &zeit);
    basis += stempel;
  }
  for (int n = 1; n <= 100; ++n) {
    std::filesystem::path neben = n == 1 ? basis : basis + "-" + std::to_string(n);
    auto verschoben = ablage.umbenennen_ohne_ersetzen(datei, neben);
    if (verschoben) return neben;
    if (verschoben.error() != std::errc::file_exists) return std::unexpected(pfad_fehler(datei, verschoben.error()));
  }
  return std::unexpected(pfad_fehler(datei, "no free name to keep it aside"));
}

struct Aenderung {
  std::uint64_t folge = 0;
  std::optional<Entry> alt;  // only its run is known
  Entry neu;
  bool ohne_nummer = false;  // its number couldn't be read: never taken as one log.json holds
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
  if (auto ok = basis_kennen(j, ziel, ablage); !ok) return ok;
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
  if (auto ok = journal_schreiben(ziel, j.basis, zeilen, ablage); !ok) return ok;
  j.zeilen = std::move(zeilen);
  j.datei_da = true;
  return {};
}

std::optional<std::string> log_journal_anwenden(const std::filesystem::path& ziel, std::vector<Entry>& entries,
                                                Dateisystem& ablage, bool log_unbrauchbar) {
  Journal& j = journal(ziel);
  const std::filesystem::path pfad = log_journal_pfad(ziel);
  auto inhalt = ablage.lesen(pfad);
  // A journal that can't be read is neither taken in nor replaced by the next write.
  std::optional<std::string> fremd;  // why it isn't this log's
  if (!inhalt && inhalt.error() != std::errc::no_such_file_or_directory) {
    fremd = "it can't be read: " + inhalt.error().message();
    inhalt = std::string();
  }
  if (!inhalt) {
    // Nothing to take in. The log.json its first line will name is hashed
    // now, on the start's reading of the log, which has just read it: the
    // first card's running entry would otherwise read a large production's
    // whole log before its first byte. One that couldn't be used is moved
    // aside, and what isn't a plain file (a pipe is read once) is no log the
    // start can read again: what stands there when the journal is written
    // is read then.
    std::optional<std::uint64_t> basis;
    bool bekannt = false;
    if (!log_unbrauchbar) {
      auto status = ablage.status(ziel);
      if (!status && status.error() == std::errc::no_such_file_or_directory) {
        bekannt = true;
      } else if (status && status->art == std::filesystem::file_type::regular) {
        if (auto pruefwert = datei_pruefwert(ziel, ablage)) {
          basis = *pruefwert;
          bekannt = true;
        }
      }
    }
    std::lock_guard lock(j.mutex);
    j.zeilen.clear();
    j.datei_da = false;
    j.basis_bekannt = bekannt;
    j.basis = basis;
    return std::nullopt;
  }
  struct Bindung {
    std::optional<std::string> log;  // the hash in hex; none: there was no log.json
    std::string ordner;
  };
  std::optional<Bindung> bindung;
  std::vector<Zeile> zeilen;
  std::vector<Aenderung> aenderungen;
  std::vector<std::pair<std::uint64_t, std::string>> saves;  // number, hash in hex
  std::uint64_t hoechste = 0;
  // What couldn't be read of the lines: each change keeps what it can read.
  std::vector<Ungelesen> ungelesen;
  std::size_t zeilennummer = 0;
  std::string_view rest = *inhalt;
  // Whole lines only: what follows the last line end was never finished.
  for (auto ende = rest.find('\n'); ende != std::string_view::npos; ende = rest.find('\n')) {
    const std::string_view zeile = rest.substr(0, ende);
    rest.remove_prefix(ende + 1);
    ++zeilennummer;
    auto wert = json_parsen(zeile);
    if (!wert) {
      if (zeile.find_first_not_of(" \t\r") != std::string_view::npos)
        ungelesen.push_back({fmt::format("line {}", zeilennummer), {wert.error()}});
      continue;
    }
    if (const std::string* ordner = text(mitglied(*wert, "ordner"))) {
      const JsonWert* log = mitglied(*wert, "log");
      if (bindung || !log) continue;
      if (log->art == JsonWert::Art::Text) bindung = Bindung{log->text, *ordner};
      else if (log->art == JsonWert::Art::Null) bindung = Bindung{std::nullopt, *ordner};
      continue;
    }
    auto folge = zahl(mitglied(*wert, "folge"));
    if (auto gespeichert = zahl(mitglied(*wert, "gespeichert"))) {
      const std::string* pruef = text(mitglied(*wert, "log"));
      if (!pruef) continue;
      saves.emplace_back(*gespeichert, *pruef);
      zeilen.push_back({*gespeichert, true, std::string(zeile), {}, "null"});
      hoechste = std::max(hoechste, *gespeichert);
      continue;
    }
    // A change keeps what it can read: a running card is never lost for a
    // field of it. Without its number it counts as the newest so far (the
    // lines are written in their order); a run it removed besides that can't
    // be read stays in the log.
    const JsonWert* eintrag = mitglied(*wert, "entry");
    const JsonWert* alt = mitglied(*wert, "alt");
    std::vector<std::string> felder;
    std::expected<Entry, std::string> neu = std::unexpected(std::string("missing field `entry`"));
    if (eintrag) neu = entry_lesen(*eintrag, &felder);
    if (!neu) {
      ungelesen.push_back({fmt::format("line {}", zeilennummer), {"`entry`: " + neu.error()}});
      continue;
    }
    if (!folge) felder.push_back(mitglied(*wert, "folge") ? "`folge`: not a change's number" : "missing field `folge`");
    Aenderung a{folge.value_or(hoechste), std::nullopt, std::move(*neu), !folge};
    if (alt && alt->art != JsonWert::Art::Null) {
      const std::string* production = text(mitglied(*alt, "production"));
      const std::string* fingerprint = text(mitglied(*alt, "fingerprint"));
      const std::string* started = text(mitglied(*alt, "started"));
      if (production && fingerprint && started) {
        a.alt.emplace();
        a.alt->production = *production;
        a.alt->fingerprint = *fingerprint;
        a.alt->started = *started;
      } else {
        felder.push_back("`alt`: not a run");
      }
    } else if (!alt) {
      felder.push_back("missing field `alt`");
    }
    if (!felder.empty()) ungelesen.push_back({eintrag_benennen(a.neu), std::move(felder)});
    zeilen.push_back({a.folge, false, std::string(zeile), lauf_text(a.neu), a.alt ? lauf_text(*a.alt) : "null"});
    hoechste = std::max(hoechste, a.folge);
    aenderungen.push_back(std::move(a));
  }

  // The log.json beside it: the journal is its own when it names this file
  // by its content, as it was when the journal was begun or as one of its
  // saves wrote it, wherever the data folder lies now (the folder it names
  // is where it was written). A journal of an older version names none and
  // is taken as its own, as is the journal of a log.json that couldn't be
  // used: its changes are all that is left of that card log.
  auto pruefwert = datei_pruefwert(ziel, ablage);
  const std::optional<std::string> hex =
      pruefwert && *pruefwert ? std::optional<std::string>(fmt::format("{:016x}", **pruefwert)) : std::nullopt;
  std::uint64_t gehalten = 0;  // changes below it are in log.json
  bool passt = !bindung || log_unbrauchbar;
  if (bindung && !fremd && !passt) {
    if (!pruefwert)
      fremd = pruefwert.error();
    else
      passt = bindung->log == hex;
  }
  if (pruefwert && hex && !log_unbrauchbar)
    for (const auto& [folge, wert] : saves)
      if (wert == *hex) {
        passt = true;
        gehalten = std::max(gehalten, folge);
      }
  if (!passt && !fremd) fremd = hex ? "it belongs to another log.json" : "log.json is missing";

  std::lock_guard lock(j.mutex);
  if (fremd) {
    std::string hinweis;
    auto beiseite = beiseite_legen(pfad, ablage);
    if (beiseite) {
      hinweis = fmt::format("{} isn't this card log's journal ({}) \u2013 its cards were not taken in; the file is kept as {}",
                            pfad_text(pfad), *fremd, pfad_text(*beiseite));
    } else {
      // It stays where it is until the next write moves it first.
      const std::filesystem::path spaeter = unbrauchbar_vormerken(pfad);
      hinweis = fmt::format("{} isn't this card log's journal ({}) \u2013 its cards were not taken in; it will be kept as {}",
                            pfad_text(pfad), *fremd, pfad_text(spaeter));
    }
    melden(hinweis);
    j.zeilen.clear();
    j.datei_da = false;
    j.basis_bekannt = pruefwert.has_value();
    if (pruefwert) j.basis = *pruefwert;
    return hinweis;
  }

  // The changes in their order, each removing the runs of its `alt` and its
  // entry and appending the entry: the runs found by an index, so the time
  // grows with the lines and the entries, not with their product.
  std::vector<Entry> alle = std::move(entries);
  alle.reserve(alle.size() + aenderungen.size());
  std::vector<bool> weg(alle.size(), false);
  std::unordered_map<std::string, std::vector<std::size_t>> stellen;
  bool index_da = false;
  auto entfernen = [&](const Entry& lauf) {
    auto it = stellen.find(lauf_schluessel(lauf));
    if (it == stellen.end()) return;
    for (std::size_t i : it->second) weg[i] = true;
    stellen.erase(it);
  };
  // In the order they were made in the log: two cards' lines may reach the file the other way round.
  std::ranges::stable_sort(aenderungen, {}, &Aenderung::folge);
  std::size_t entfernt = 0;
  for (Aenderung& a : aenderungen) {
    if (a.folge < gehalten && !a.ohne_nummer) continue;
    if (!index_da) {
      stellen.reserve(alle.size());
      for (std::size_t i = 0; i < alle.size(); ++i) stellen[lauf_schluessel(alle[i])].push_back(i);
      index_da = true;
    }
    if (a.alt) entfernen(*a.alt);
    entfernen(a.neu);
    stellen[lauf_schluessel(a.neu)].push_back(alle.size());
    alle.push_back(std::move(a.neu));
    weg.push_back(false);
  }
  for (std::size_t i = 0; i < alle.size(); ++i) entfernt += weg[i];
  if (entfernt) {
    std::size_t n = 0;
    std::erase_if(alle, [&](const Entry&) { return weg[n++]; });
  }
  entries = std::move(alle);
  log_nummern_ab(ziel, hoechste);
  // What log.json holds is needed no more: the next write leaves it out.
  std::erase_if(zeilen, [&](const Zeile& z) { return z.gespeichert ? z.folge <= gehalten : z.folge < gehalten; });
  j.zeilen = std::move(zeilen);
  j.datei_da = true;
  j.basis_bekannt = pruefwert.has_value();
  if (pruefwert) j.basis = *pruefwert;
  if (ungelesen.empty()) return std::nullopt;
  // The journal as it is now is kept at once, before the line names it; its
  // next write leaves out what couldn't be read.
  auto original = original_jetzt_behalten(pfad, ablage);
  if (!original) melden(original.error());
  std::string hinweis = ungelesen_hinweis(pfad, ungelesen, original ? *original : original_vormerken(pfad));
  melden(hinweis);
  return hinweis;
}

std::expected<void, std::string> log_journal_vor_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge,
                                                          std::uint64_t pruefwert, Dateisystem& ablage) {
  Journal& j = journal(ziel);
  std::lock_guard lock(j.mutex);
  // The save's line is kept until the save is in place: should the program
  // end after the rename, the start knows the new log.json by it. The file
  // needs it only when there is one.
  std::vector<Zeile> zeilen = j.zeilen;
  zeilen.push_back({folge, true, fmt::format("{{\"gespeichert\":{},\"log\":\"{:016x}\"}}", folge, pruefwert), {}, "null"});
  if (j.datei_da) {
    if (auto ok = basis_kennen(j, ziel, ablage); !ok) return ok;
    if (auto ok = journal_schreiben(ziel, j.basis, zeilen, ablage); !ok) return ok;
  }
  j.zeilen = std::move(zeilen);
  return {};
}

void log_journal_nach_ersetzen(const std::filesystem::path& ziel, std::uint64_t folge, std::uint64_t pruefwert,
                               Dateisystem& ablage) {
  Journal& j = journal(ziel);
  std::lock_guard lock(j.mutex);
  j.eingearbeitet = std::max(j.eingearbeitet, folge);
  std::vector<Zeile> zeilen = j.zeilen;
  std::erase_if(zeilen, [&](const Zeile& z) { return z.gespeichert ? z.folge <= folge : z.folge < folge; });
  if (j.datei_da)
    if (auto ok = journal_schreiben(ziel, pruefwert, zeilen, ablage); !ok) {
      // The lines stay; the save's line tells the start which of them log.json holds.
      melden("could not empty the card log's journal: " + ok.error());
      return;
    }
  j.zeilen = std::move(zeilen);
  j.datei_da = !j.zeilen.empty() && j.datei_da;
  j.basis = pruefwert;
  j.basis_bekannt = true;
}

}  // namespace ovrel
