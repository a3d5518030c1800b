/*
 * Reads and writes card-log entries as JSON. log_lesen first has eintrag_stuecke cut the usual
 * layout into one text slice per entry, then eintraege_parsen parses the slices on several threads
 * (json_parsen, then entry_lesen). When the layout is unusual or any slice fails, it falls back to
 * log_lesen_als_baum, which parses the whole text as one tree. LogStueckleser does the same
 * slicing over text that arrives in pieces, keeping the unfinished tail in rest_. Writing goes
 * through entry_felder into a JsonSchreiber, and pretty entry texts are indented to fit inside the
 * fixed framing of log_text_stuecke.
 */
#include "log/entry.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <atomic>
#include <optional>
#include <thread>

#include "base/json_lesen.h"
#include "base/json_schreiben.h"
#include "base/xml_zeichen.h"
#include "log/kartenstand.h"
#include "offload/pruefsummen_json.h"

namespace ovrel {
namespace {

// JSON member names, indexed exactly as the Feld enumerators below. felder_lesen reports a member
// by its position here, so a new field must take the same place in both lists.
constexpr std::array<std::string_view, 25> felder = {
    "production", "fingerprint", "probe",  "operator", "device", "card_no",  "folder",
    "dest_a",     "dest_b",      "backups", "files",   "bytes",  "status",   "started",
    "finished",   "clips",       "sha256", "pruefsummen", "warnung", "clips_offen", "probe_dateien",
    "befunde", "geprueft", "laufwerke", "teils_gelesen"};
// Unscoped so its values index `felder` and `verloren` directly; the value of each enumerator is
// the position of its name in `felder`.
enum Feld : std::size_t {
  Production, Fingerprint, Probe, Operator, Device, CardNo, Folder, DestA, DestB, Backups,
  Files, Bytes, Status, Started, Finished, Clips, Sha256, Pruefsummen, Warnung, ClipsOffen, ProbeDateien,
  Befunde, Geprueft, KopienLaufwerke, TeilsGelesen
};

// Positions 0 to 6 match the case labels in befund_lesen. Position 5, geprueft_ns, has no label of
// its own and is handled by `default`.
constexpr std::array<std::string_view, 7> befund_felder = {"ordner",   "geprueft",    "geaendert", "fehlend",
                                                           "laufwerk", "geprueft_ns", "unlesbar"};
// Only ordner, geprueft, geaendert and fehlend are required; the other three may be absent,
// matching befunde_schreiben, which writes them only when set.
constexpr std::array<std::size_t, 4> befund_pflicht = {0, 1, 2, 3};

// With `ungelesen`, a finding keeps what it can read (felder_lesen). One
// whose counts can't be read still says something was found there.
Gelesen<Befund> befund_lesen(const JsonWert& wert, std::vector<std::string>* ungelesen = nullptr) {
  Befund b;
  // True once geaendert or fehlend has read successfully.
  bool gezaehlt = false;
  // True only when "unlesbar" was present but its value failed to read.
  bool unlesbar_ungelesen = false;
  auto ok = felder_lesen(
      wert, "struct Befund", befund_felder, befund_pflicht,
      [&](std::size_t feld, const JsonWert& w) -> Gelesen<void> {
        switch (feld) {
          case 0: return setzen(b.ordner, text_lesen(w));
          case 1: return setzen(b.geprueft, text_lesen(w));
          case 2: {
            auto ok = setzen(b.geaendert, u64_lesen(w));
            gezaehlt = gezaehlt || ok.has_value();
            return ok;
          }
          case 3: {
            auto ok = setzen(b.fehlend, u64_lesen(w));
            gezaehlt = gezaehlt || ok.has_value();
            return ok;
          }
          case 4: return setzen(b.laufwerk, text_lesen(w));
          case 6: {
            auto ok = setzen(b.unlesbar, u64_lesen(w));
            unlesbar_ungelesen = !ok.has_value();
            return ok;
          }
          // Only geprueft_ns (position 5) reaches here. The optional is set only on success, so a
          // bad value leaves it empty.
          default: {
            auto ns = u64_lesen(w);
            if (!ns) return std::unexpected(ns.error());
            b.geprueft_ns = *ns;
            return {};
          }
        }
      },
      ungelesen);
  if (!ok) return std::unexpected(ok.error());
  // Neither count read, for example both missing or both malformed in a lenient read: geaendert
  // becomes 1 so the finding still reports damage. Counts that were read as 0 leave gezaehlt true
  // and skip this.
  if (!gezaehlt && b.geaendert == 0 && b.fehlend == 0) b.geaendert = 1;
  // A count of unreadable files that can't be read still says that much was found.
  if (unlesbar_ungelesen && b.geaendert == 0 && b.fehlend == 0) b.unlesbar = 1;
  return b;
}

// Writes the four required members every time and the optional ones only when set, so the output
// reads back under befund_pflicht.
void befunde_schreiben(JsonSchreiber& aus, const std::vector<Befund>& befunde) {
  aus.schluessel("befunde");
  aus.feld_anfang();
  for (const Befund& b : befunde) {
    aus.objekt_anfang();
    aus.feld("ordner", b.ordner);
    aus.feld("geprueft", b.geprueft);
    aus.feld("geaendert", b.geaendert);
    aus.feld("fehlend", b.fehlend);
    if (!b.laufwerk.empty()) aus.feld("laufwerk", b.laufwerk);
    if (b.geprueft_ns) aus.feld("geprueft_ns", *b.geprueft_ns);
    if (b.unlesbar > 0) aus.feld("unlesbar", b.unlesbar);
    aus.objekt_ende();
  }
  aus.feld_ende();
}
// Fields not listed here (probe, backups, clips, sha256, pruefsummen and the later additions) may
// be absent and keep their defaults.
constexpr std::array<std::size_t, 13> pflicht = {Production, Fingerprint, Operator, Device, CardNo,
                                                 Folder,     DestA,       DestB,    Files,  Bytes,
                                                 Status,     Started,     Finished};

// "geprueft": an object of places (decimal) and values (16 hex digits).
Gelesen<void> geprueft_lesen(std::map<std::uint64_t, std::uint64_t>& aus, const JsonWert& w) {
  if (w.art != JsonWert::Art::Objekt) return std::unexpected(typfehler(w, "a map"));
  // Built in a local map, so `aus` keeps its old value when any member fails.
  std::map<std::uint64_t, std::uint64_t> werte;
  for (std::size_t i = 0; i < w.kinder.size(); ++i) {
    const std::string& stelle = w.schluessel[i];
    auto wert = text_lesen(w.kinder[i]);
    if (!wert) return std::unexpected(wert.error());
    std::uint64_t s = 0, x = 0;
    auto [ende_s, fehler_s] = std::from_chars(stelle.data(), stelle.data() + stelle.size(), s);
    auto [ende_x, fehler_x] = std::from_chars(wert->data(), wert->data() + wert->size(), x, 16);
    // The key must be wholly decimal and the value exactly 16 characters, all hex. For example,
    // "5": "000000000000002a" gives place 5, value 42. from_chars accepts no "0x" prefix and no
    // sign here.
    if (stelle.empty() || fehler_s != std::errc() || ende_s != stelle.data() + stelle.size() || wert->size() != 16 ||
        fehler_x != std::errc() || ende_x != wert->data() + wert->size())
      return std::unexpected(fmt::format("invalid value: \"{}\": \"{}\", expected a place and 16 hex digits",
                                         stelle, *wert));
    // A place given twice keeps the later value.
    werte.insert_or_assign(s, x);
  }
  aus = std::move(werte);
  return {};
}

// "laufwerke": an object of card folders and file-system identities. A
// folder named twice makes the whole field unreadable: neither identity is
// known to be the drive of its copy.
Gelesen<void> laufwerke_lesen(std::map<std::string, std::string>& aus, const JsonWert& w) {
  if (w.art != JsonWert::Art::Objekt) return std::unexpected(typfehler(w, "a map"));
  std::map<std::string, std::string> werte;
  for (std::size_t i = 0; i < w.kinder.size(); ++i) {
    auto id = text_lesen(w.kinder[i]);
    if (!id) return std::unexpected(id.error());
    // emplace leaves the first value and reports false for a folder already present.
    if (!werte.emplace(w.schluessel[i], std::move(*id)).second)
      return std::unexpected("duplicate folder `" + w.schluessel[i] + "`");
  }
  aus = std::move(werte);
  return {};
}

// In the order of Kartenstatus::Art, so status_schreiben can index it by the enum's value. It also
// supplies the names listed in the unknown-variant errors.
constexpr std::array<std::string_view, 3> status_namen = {"Laeuft", "Verifiziert", "Fehler"};

// With `ungelesen`, a field that holds records (the findings) keeps each
// that reads, and what it can read of each: a line for every part passed over.
Gelesen<void> feld_lesen(Entry& e, std::size_t feld, const JsonWert& w, std::vector<std::string>* ungelesen) {
  switch (feld) {
    case Production: return setzen(e.production, text_lesen(w));
    case Fingerprint: return setzen(e.fingerprint, text_lesen(w));
    case Probe: return setzen(e.probe, text_lesen(w));
    case Operator: return setzen(e.kameramann, text_lesen(w));
    case Device: return setzen(e.device, text_lesen(w));
    case CardNo: return setzen(e.card_no, u32_lesen(w));
    case Folder: return setzen(e.folder, text_lesen(w));
    case DestA: return setzen(e.dest_a, text_lesen(w));
    case DestB: return setzen(e.dest_b, text_lesen(w));
    case Backups: return setzen(e.backups, textliste_lesen(w));
    case Files: return setzen(e.files, u64_lesen(w));
    case Bytes: return setzen(e.bytes, u64_lesen(w));
    case Status: return setzen(e.status, kartenstatus_lesen(w));
    case Started: return setzen(e.started, text_lesen(w));
    case Finished: return setzen(e.finished, text_lesen(w));
    // The vector converts into the ClipListe; on failure e.clips is left untouched.
    case Clips: {
      auto clips = clip_lesen(w);
      if (!clips) return std::unexpected(clips.error());
      e.clips = *clips;
      return {};
    }
    case Sha256: return setzen(e.sha256, wahrheit_lesen(w));
    case Warnung: return setzen(e.warnung, text_lesen(w));
    case ClipsOffen: return setzen(e.clips_offen, wahrheit_lesen(w));
    // The optional is set only when the count reads, so a failure leaves probe_dateien empty and
    // marks the field lost for entry_lesen.
    case ProbeDateien: {
      auto n = u64_lesen(w);
      if (!n) return std::unexpected(n.error());
      e.probe_dateien = *n;
      return {};
    }
    case Befunde: {
      // Strict: the first finding that fails fails the field.
      if (!ungelesen) return setzen(e.befunde, liste_lesen<Befund>(w, [](const JsonWert& b) { return befund_lesen(b); }));
      std::vector<std::string> innen;
      auto ok = setzen(e.befunde, liste_nachsichtig_lesen<Befund>(w, befund_lesen, innen));
      // Each inner line is prefixed with the field name, giving lines such as
      // "`befunde`[0].`geaendert`: …".
      for (std::string& zeile : innen) ungelesen->push_back("`befunde`" + zeile);
      return ok;
    }
    case Geprueft: return geprueft_lesen(e.geprueft, w);
    case KopienLaufwerke: return laufwerke_lesen(e.laufwerke, w);
    case TeilsGelesen: return setzen(e.teils_gelesen, wahrheit_lesen(w));
    // Only Pruefsummen (index 17) is left to reach this label.
    default: return setzen(e.pruefsummen, pruefsummen_lesen(w));
  }
}

// Laeuft and Verifiziert are written as a bare string; Fehler is written as {"Fehler": meldung}.
// These are the only shapes kartenstatus_lesen accepts.
void status_schreiben(JsonSchreiber& aus, const Kartenstatus& s) {
  if (s.art != Kartenstatus::Art::Fehler) {
    aus.text(status_namen[static_cast<std::size_t>(s.art)]);
    return;
  }
  aus.objekt_anfang();
  aus.feld("Fehler", s.meldung);
  aus.objekt_ende();
}

}  // namespace

std::expected<Kartenstatus, std::string> kartenstatus_lesen(const JsonWert& wert) {
  if (wert.art == JsonWert::Art::Text) {
    if (wert.text == "Laeuft") return Kartenstatus::laeuft();
    if (wert.text == "Verifiziert") return Kartenstatus::verifiziert();
    // A bare "Fehler" lacks its message and is refused rather than read with an empty one.
    if (wert.text == "Fehler") return std::unexpected("invalid type: unit variant, expected newtype variant");
    return std::unexpected(variantenfehler(wert.text, status_namen));
  }
  if (wert.art != JsonWert::Art::Objekt) return std::unexpected(typfehler(wert, "enum Kartenstatus"));
  // An object form must hold exactly one member, the variant's name.
  if (wert.kinder.size() != 1) return std::unexpected(typfehler(wert, "map with a single key"));
  const std::string& name = wert.schluessel[0];
  // The two unit variants may not carry a value.
  if (name == "Laeuft" || name == "Verifiziert")
    return std::unexpected("invalid type: newtype variant, expected unit variant");
  if (name != "Fehler") return std::unexpected(variantenfehler(name, status_namen));
  auto meldung = text_lesen(wert.kinder[0]);
  if (!meldung) return std::unexpected(meldung.error());
  return Kartenstatus::fehler(std::move(*meldung));
}

std::expected<Entry, std::string> entry_lesen(const JsonWert& wert, std::vector<std::string>* ungelesen) {
  Entry e;
  // Marks each field whose value failed; entry_lesen later adds fields given more than once.
  std::array<bool, felder.size()> verloren{};
  // The caller's vector may already hold lines, so only lines added beyond this size count for
  // this entry.
  const std::size_t vorher = ungelesen ? ungelesen->size() : 0;
  auto ok = felder_lesen(
      wert, "struct Entry", felder, pflicht,
      [&](std::size_t feld, const JsonWert& w) {
        auto ok = feld_lesen(e, feld, w, ungelesen);
        if (!ok) verloren[feld] = true;
        return ok;
      },
      ungelesen);
  if (!ok) return std::unexpected(ok.error());
  if (ungelesen) {
    // A field given twice is read in neither value.
    std::array<std::size_t, felder.size()> anzahl{};
    // Counts how often each known name occurs among the object's keys; unknown keys are ignored
    // here.
    for (const std::string& name : wert.schluessel)
      if (auto it = std::ranges::find(felder, name); it != felder.end()) ++anzahl[it - felder.begin()];
    for (std::size_t feld = 0; feld < felder.size(); ++feld) verloren[feld] = verloren[feld] || anzahl[feld] > 1;
    // Any part passed over leaves an entry that vouches for nothing; the
    // mark is written back with it.
    if (ungelesen->size() > vorher) e.teils_gelesen = true;
  }
  // What a field passed over leaves of the rest. A status that can't be read
  // is a run's that isn't known to be verified: it stays running, which the
  // start takes for interrupted, and the card inserted again resumes it. A
  // probe without the count of the files it covers can't be weighed: the
  // run is taken by its fingerprint. A verified card whose clips can't be
  // read has them read again from its copy.
  if (verloren[ProbeDateien]) e.probe.clear();
  // Only a verified entry gets clips_offen; a running or failed one has its clips read by its run
  // anyway.
  if (verloren[Clips] && e.status.art == Kartenstatus::Art::Verifiziert) e.clips_offen = true;
  return e;
}

std::expected<std::vector<Entry>, std::string> eintraege_lesen(const JsonWert& wert) {
  return liste_lesen<Entry>(wert, [](const JsonWert& w) { return entry_lesen(w); });
}

std::expected<std::vector<Entry>, std::string> eintraege_lesen(const JsonWert& wert,
                                                                std::vector<Ungelesen>& ungelesen) {
  // Only a non-array fails the lenient read; bad elements are reported and skipped.
  if (wert.art != JsonWert::Art::Feld) return std::unexpected(typfehler(wert, "a sequence"));
  std::vector<Entry> liste;
  liste.reserve(wert.kinder.size());
  for (std::size_t i = 0; i < wert.kinder.size(); ++i) {
    std::vector<std::string> felder_ungelesen;
    auto e = entry_lesen(wert.kinder[i], &felder_ungelesen);
    if (!e) {
      // An element that is not an entry at all is named by its 1-based position and left out, so
      // later entries move up in `liste`.
      ungelesen.push_back({fmt::format("entry {}", i + 1), {e.error()}});
      continue;
    }
    if (!felder_ungelesen.empty()) ungelesen.push_back({eintrag_benennen(*e), std::move(felder_ungelesen)});
    liste.push_back(std::move(*e));
  }
  return liste;
}

// Joins the non-empty parts with " · ". Example: production "Doku", operator "Cam A", card 7 gives
// "Doku · Cam A · Card 07". With card_no 0 and folder "B" it gives "Doku · B".
std::string eintrag_benennen(const Entry& e) {
  std::string name;
  auto dazu = [&name](std::string_view teil) {
    if (teil.empty()) return;
    if (!name.empty()) name += " \u00b7 ";
    name += teil;
  };
  dazu(e.production);
  if (e.card_no) {
    dazu(e.kameramann);
    // {:02} pads to at least two digits, so 7 becomes "07" and 123 stays "123".
    dazu(fmt::format("Card {:02}", e.card_no));
  } else {
    dazu(e.folder.empty() ? e.kameramann : e.folder);
  }
  // Added after the other parts with a comma, not with the middle dot.
  if (!e.started.empty()) name += (name.empty() ? "started " : ", started ") + e.started;
  return name.empty() ? std::string("an entry without a name") : name;
}

namespace {

// The four white-space characters JSON allows between tokens.
bool leerraum(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One past the object that starts at t[i] ('{'), or npos when it doesn't
// close. Finds only the extent; the parser checks the object itself.
std::size_t objekt_ende(std::string_view t, std::size_t i) {
  // Braces and brackets share one depth counter, and their kinds are not matched. Only the extent
  // matters here.
  std::size_t tiefe = 0;
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (c == '"') {
      // A backslash skips the next character, so \" does not end the string.
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
      // The string never closes, so the object cannot be whole yet.
      if (i >= t.size()) return std::string_view::npos;
    } else if (c == '{' || c == '[') {
      ++tiefe;
    } else if (c == '}' || c == ']') {
      if (tiefe == 0) return std::string_view::npos;
      // Example: for {"a":[1]} starting at 0, the depth returns to zero at the '}' in position 8,
      // so the result is 9.
      if (--tiefe == 0) return i + 1;
    }
  }
  return std::string_view::npos;
}

// The entries' texts when `text` is {"entries": [ {…}, … ]} with nothing
// else in it, or nothing when it is laid out any other way.
std::optional<std::vector<std::string_view>> eintrag_stuecke(std::string_view t) {
  std::size_t i = 0;
  auto weiter = [&] {
    while (i < t.size() && leerraum(t[i])) ++i;
  };
  auto zeichen = [&](char c) {
    weiter();
    if (i >= t.size() || t[i] != c) return false;
    ++i;
    return true;
  };
  if (!zeichen('{')) return std::nullopt;
  weiter();
  // "entries" must be the first key, spelled exactly, with nothing before it but white space.
  if (!t.substr(i).starts_with("\"entries\"")) return std::nullopt;
  // Skips the 9 characters of "entries" with its two quotes.
  i += 9;
  if (!zeichen(':') || !zeichen('[')) return std::nullopt;
  std::vector<std::string_view> stuecke;
  weiter();
  // An empty array gives an empty list of pieces.
  if (i < t.size() && t[i] == ']') {
    ++i;
  } else {
    for (;;) {
      weiter();
      // Every element must be an object; anything else is left to the tree read.
      if (i >= t.size() || t[i] != '{') return std::nullopt;
      std::size_t ende = objekt_ende(t, i);
      if (ende == std::string_view::npos) return std::nullopt;
      stuecke.push_back(t.substr(i, ende - i));
      i = ende;
      if (zeichen(',')) continue;
      if (zeichen(']')) break;
      return std::nullopt;
    }
  }
  if (!zeichen('}')) return std::nullopt;
  weiter();
  // Text other than white space after the closing brace also sends the caller to the tree read.
  if (i != t.size()) return std::nullopt;
  return stuecke;
}

// Reads the entries of `stuecke` side by side in runs of neighbours into
// `aus`; false when one doesn't read. With `ungelesen`, an entry keeps what
// it can read, and only a piece that isn't JSON fails; what was passed over
// is appended, in entry order.
bool eintraege_parsen(const std::vector<std::string_view>& stuecke, std::vector<Entry>& aus,
                      std::vector<Ungelesen>* ungelesen = nullptr) {
  // Sized in advance so that each thread writes only its own slots and `aus` needs no lock.
  aus.clear();
  aus.resize(stuecke.size());
  // One vector of lines per entry, so no threads share one; they are merged in entry order after
  // the join.
  std::vector<std::vector<std::string>> uebergangen(ungelesen ? stuecke.size() : 0);
  // Lets every thread stop at its next entry once any thread fails.
  std::atomic<bool> gescheitert = false;
  auto lesen = [&](std::size_t von, std::size_t bis) {
    try {
      for (std::size_t i = von; i < bis && !gescheitert; ++i) {
        auto wert = json_parsen(stuecke[i]);
        // Starts as an error, so a piece that is not JSON counts as a failure.
        std::expected<Entry, std::string> e = std::unexpected(std::string());
        if (wert) e = entry_lesen(*wert, ungelesen ? &uebergangen[i] : nullptr);
        if (!e) gescheitert = true;
        else aus[i] = std::move(*e);
      }
    } catch (...) {
      gescheitert = true;
    }
  };
  const std::size_t n = stuecke.size();
  // Fewer than 256 entries are read on this thread alone. Otherwise hardware_concurrency is
  // clamped to 1 to 8, and a reported 0 becomes 1. Example: 1000 entries on 4 threads give ranges
  // [0,250), [250,500), [500,750) and [750,1000).
  const std::size_t faeden = n < 256 ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  std::vector<std::thread> helfer;
  for (std::size_t f = 1; f < faeden; ++f) {
    try {
      helfer.emplace_back(lesen, n * f / faeden, n * (f + 1) / faeden);
    } catch (...) {
      // Thread creation can throw std::system_error; that range is then read here, before this
      // thread's own range.
      lesen(n * f / faeden, n * (f + 1) / faeden);  // no thread to be had: read here
    }
  }
  lesen(0, n / faeden);
  // All threads must finish before `gescheitert` and `aus` are looked at.
  for (auto& h : helfer) h.join();
  if (gescheitert) return false;
  // Merged by index, so the lines follow entry order whichever thread read them.
  if (ungelesen)
    for (std::size_t i = 0; i < n; ++i)
      if (!uebergangen[i].empty()) ungelesen->push_back({eintrag_benennen(aus[i]), std::move(uebergangen[i])});
  return true;
}

// Parses the whole text into one tree. It reads logs of any layout and gives the error text when
// the fast path failed.
std::expected<Log, std::string> log_lesen_als_baum(std::string_view text, std::vector<Ungelesen>* ungelesen) {
  auto wert = json_parsen(text);
  if (!wert) return std::unexpected(wert.error());
  constexpr std::array<std::string_view, 1> log_felder = {"entries"};
  constexpr std::array<std::size_t, 1> log_pflicht = {0};
  Log log;
  auto ok = felder_lesen(*wert, "struct Log", log_felder, log_pflicht, [&](std::size_t, const JsonWert& w) {
    return setzen(log.entries, ungelesen ? eintraege_lesen(w, *ungelesen) : eintraege_lesen(w));
  });
  if (!ok) return std::unexpected(ok.error());
  return log;
}

}  // namespace

std::expected<Log, std::string> log_lesen(std::string_view text) { return log_lesen(text, nullptr); }

std::expected<Log, std::string> log_lesen(std::string_view text, std::vector<std::string_view>* texte,
                                          std::vector<Ungelesen>* ungelesen) {
  // Both outputs are reset first, so nothing from a previous call survives.
  if (texte) texte->clear();
  if (ungelesen) ungelesen->clear();
  auto stuecke = eintrag_stuecke(text);
  // On this path `texte` stays empty: there are no per-entry views of an unusual layout.
  if (!stuecke) return log_lesen_als_baum(text, ungelesen);
  // Any failure reads the file again as a whole, for its error text.
  Log log;
  if (!eintraege_parsen(*stuecke, log.entries, ungelesen)) {
    // The tree read fills `ungelesen` again from the start, so the partial lines of the fast path
    // are dropped.
    if (ungelesen) ungelesen->clear();
    return log_lesen_als_baum(text, ungelesen);
  }
  // Views into `text`; the caller must keep that text alive while using them.
  if (texte) *texte = std::move(*stuecke);
  return log;
}

LogStueckleser::LogStueckleser(bool nachsichtig) : nachsichtig_(nachsichtig) {}

bool LogStueckleser::weiter(std::string_view stueck) {
  // Failure sticks: once set, every later piece is refused.
  if (gescheitert_) return false;
  rest_ += stueck;
  // A view of rest_, valid until rest_ is changed at the end of the call.
  std::string_view t = rest_;
  std::size_t i = 0;
  auto leer_weiter = [&] {
    while (i < t.size() && leerraum(t[i])) ++i;
  };
  if (!im_feld_) {
    // {"entries": [ at the start, white space between; more text first if it may still come.
    constexpr std::string_view anfang[] = {"{", "\"entries\"", ":", "["};
    for (std::string_view teil : anfang) {
      leer_weiter();
      // Too little text for the next token: if what is there could still begin it, the call waits
      // for more. The header is not consumed, so the next call matches it again from the start.
      if (t.size() - i < teil.size()) return !teil.starts_with(t.substr(i)) ? (gescheitert_ = true, false) : true;
      if (t.substr(i, teil.size()) != teil) return gescheitert_ = true, false;
      i += teil.size();
    }
    im_feld_ = true;
  }
  std::vector<std::string_view> stuecke;
  // Consumption so far: the header, if it was just matched. An incomplete entry stays after this
  // point.
  std::size_t verbraucht = i;
  for (;;) {
    leer_weiter();
    if (i >= t.size()) break;
    if (nach_eintrag_) {
      // After an entry only a comma continues. Anything else, ']' or not, stays in rest_ for
      // `ende` to judge.
      if (t[i] == ',') {
        nach_eintrag_ = false;
        verbraucht = ++i;
        continue;
      }
      break;  // the end of the list: for `ende` to look at
    }
    // ']' is accepted here only for an empty list. After a comma, a ']' (a trailing comma) fails
    // on the next line.
    if (t[i] == ']' && eintraege_.empty() && stuecke.empty()) break;
    if (t[i] != '{') return gescheitert_ = true, false;
    const std::size_t ende = objekt_ende(t, i);
    // The entry is not whole yet; it stays in rest_ and is scanned again with the next piece.
    if (ende == std::string_view::npos) break;  // the rest of the entry is still to come
    stuecke.push_back(t.substr(i, ende - i));
    i = verbraucht = ende;
    nach_eintrag_ = true;
  }
  // Checked before parsing, so text that is not UTF-8 fails this reader and is left to log_lesen.
  for (std::string_view s : stuecke)
    if (!utf8_gueltig(s)) return gescheitert_ = true, false;
  std::vector<Entry> neu;
  // A lenient reader appends to ungelesen_ in entry order; eintraege_parsen does not clear it.
  if (!eintraege_parsen(stuecke, neu, nachsichtig_ ? &ungelesen_ : nullptr)) return gescheitert_ = true, false;
  for (Entry& e : neu) eintraege_.push_back(std::move(e));
  rest_.erase(0, verbraucht);
  return true;
}

// Fails unless the header was seen and the rest holds only "]" and "}" with white space. A last
// entry left incomplete therefore gives nothing.
std::optional<std::vector<Entry>> LogStueckleser::ende() {
  if (gescheitert_ || !im_feld_) return std::nullopt;
  std::string_view t = rest_;
  std::size_t i = 0;
  for (char erwartet : {']', '}'}) {
    while (i < t.size() && leerraum(t[i])) ++i;
    if (i >= t.size() || t[i] != erwartet) return std::nullopt;
    ++i;
  }
  while (i < t.size() && leerraum(t[i])) ++i;
  if (i != t.size()) return std::nullopt;
  return std::move(eintraege_);
}

namespace {

// Writes the members in the order of `felder`. Required ones are always written; the later
// additions only when set, so logs without them still read. Without clips, "geprueft" is left out
// too.
void entry_felder(JsonSchreiber& aus, const Entry& e, bool mit_clips) {
  aus.feld("production", e.production);
  aus.feld("fingerprint", e.fingerprint);
  aus.feld("probe", e.probe);
  aus.feld("operator", e.kameramann);
  aus.feld("device", e.device);
  aus.feld("card_no", e.card_no);
  aus.feld("folder", e.folder);
  aus.feld("dest_a", e.dest_a);
  aus.feld("dest_b", e.dest_b);
  aus.feld("backups", e.backups);
  aus.feld("files", e.files);
  aus.feld("bytes", e.bytes);
  // The status takes two calls: the key, then the value in its string or object form.
  aus.schluessel("status");
  status_schreiben(aus, e.status);
  aus.feld("started", e.started);
  aus.feld("finished", e.finished);
  if (mit_clips) {
    aus.schluessel("clips");
    aus.feld_anfang();
    for (const Clip& c : e.clips) clip_schreiben(aus, c);
    aus.feld_ende();
  }
  aus.feld("sha256", e.sha256);
  pruefsummen_feld(aus, e.pruefsummen);
  if (!e.warnung.empty()) aus.feld("warnung", e.warnung);
  if (e.clips_offen) aus.feld("clips_offen", true);
  if (e.probe_dateien) aus.feld("probe_dateien", *e.probe_dateien);
  if (!e.befunde.empty()) befunde_schreiben(aus, e.befunde);
  if (!e.laufwerke.empty()) {
    aus.schluessel("laufwerke");
    aus.objekt_anfang();
    for (const auto& [ordner, id] : e.laufwerke) aus.feld(ordner, id);
    aus.objekt_ende();
  }
  if (e.teils_gelesen) aus.feld("teils_gelesen", true);
  // What the page draws needs none of it.
  if (mit_clips && !e.geprueft.empty()) {
    aus.schluessel("geprueft");
    aus.objekt_anfang();
    // Decimal keys and zero-padded lowercase hex values, the form geprueft_lesen requires.
    // Example: place 5, value 42 is written as "5": "000000000000002a".
    for (const auto& [stelle, wert] : e.geprueft) aus.feld(std::to_string(stelle), fmt::format("{:016x}", wert));
    aus.objekt_ende();
  }
}

}  // namespace

void entry_schreiben(JsonSchreiber& aus, const Entry& e, bool mit_clips) {
  aus.objekt_anfang();
  entry_felder(aus, e, mit_clips);
  aus.objekt_ende();
}

std::string log_text(const std::vector<Entry>& entries) {
  std::vector<std::string> texte;
  texte.reserve(entries.size());
  // Each entry is rendered in the same pretty form as entry_text_im_log, then framed by
  // log_text_aus.
  for (const Entry& e : entries) texte.push_back(entry_text_im_log(e));
  return log_text_aus(std::vector<std::string_view>(texte.begin(), texte.end()));
}

std::string entry_text_im_log(const Entry& e) {
  std::string text;
  entry_text_anhaengen(text, e);
  return text;
}

void entry_text_anhaengen(std::string& aus, const Entry& e) {
  JsonSchreiber schreiber(true);
  entry_schreiben(schreiber, e);
  std::string_view flach = schreiber.ergebnis();
  // The extra eighth is an estimate of the space the added indents take.
  aus.reserve(aus.size() + flach.size() + flach.size() / 8);
  // Strings hold no raw line breaks, so every one starts a line of the layout.
  for (std::size_t zeile; (zeile = flach.find('\n')) != std::string_view::npos; flach.remove_prefix(zeile + 1)) {
    aus += flach.substr(0, zeile + 1);
    // Every line after a break gets four more spaces, so the entry's inner lines sit at
    // array-element depth. The first line's indent comes from the framing in log_text_stuecke.
    aus += "    ";
  }
  aus += flach;
}

std::vector<std::string_view> log_text_stuecke(const std::vector<std::string_view>& entry_texte) {
  // An empty log is one constant text with "entries": [] on a single line.
  if (entry_texte.empty()) return {"{\n  \"entries\": []\n}"};
  std::vector<std::string_view> stuecke;
  stuecke.reserve(2 * entry_texte.size() + 1);
  // The opening piece and each separator end in the four spaces that indent the next entry's first
  // line. The views point at string literals and at the caller's texts, which must outlive them.
  stuecke.push_back("{\n  \"entries\": [\n    ");
  for (std::size_t i = 0; i < entry_texte.size(); ++i) {
    if (i) stuecke.push_back(",\n    ");
    stuecke.push_back(entry_texte[i]);
  }
  stuecke.push_back("\n  ]\n}");
  return stuecke;
}

// Sums the piece sizes first so that the result is allocated once.
std::string log_text_aus(const std::vector<std::string_view>& entry_texte) {
  const std::vector<std::string_view> stuecke = log_text_stuecke(entry_texte);
  std::size_t groesse = 0;
  for (std::string_view s : stuecke) groesse += s.size();
  std::string text;
  text.reserve(groesse);
  for (std::string_view s : stuecke) text += s;
  return text;
}

void entry_json_kompakt(std::string& aus, const Entry& e) {
  JsonSchreiber schreiber(false);
  entry_schreiben(schreiber, e);
  aus += schreiber.ergebnis();
}

void entry_json_seite(std::string& aus, const Entry& e) {
  JsonSchreiber schreiber(false);
  schreiber.objekt_anfang();
  // The fields are written inside an object this function opens, so "stand" can follow as one more
  // member before it closes.
  entry_felder(schreiber, e, false);
  // The card's standing, so the page asks nothing of the texts.
  const Kartenstand stand = kartenstand(e);
  schreiber.schluessel("stand");
  schreiber.objekt_anfang();
  schreiber.feld("art", kartenstand_name(stand.art));
  schreiber.feld("text", stand.text);
  // Only the first finding of the standing is named, and only when there is one.
  if (!stand.befunde.empty()) schreiber.feld("ordner", stand.befunde.front().ordner);
  schreiber.objekt_ende();
  schreiber.objekt_ende();
  aus += schreiber.ergebnis();
}

void entry_pruefsummen_kompakt(std::string& aus, const std::vector<Pruefsumme>& liste, bool erstes_feld) {
  // The caller says whether this is the first member, so the comma is placed only between members.
  if (!erstes_feld) aus += ',';
  JsonSchreiber schreiber(false);
  // Opened so that pruefsummen_feld writes a member; no closing call follows.
  schreiber.objekt_anfang();
  pruefsummen_feld(schreiber, liste);
  // Only the member itself, without the braces around it.
  aus += std::string_view(schreiber.ergebnis()).substr(1);
}

}  // namespace ovrel
