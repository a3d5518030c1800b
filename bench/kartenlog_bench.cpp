// The card log of a large production: N entries of 100 clips each, every
// clip with an 8 KiB thumbnail. Measures the start's load of log.json, the
// page's snapshot (get_state), a card's save of the log (and how long it
// holds the log lock), a card's running entry (the journal) and the
// snapshot after it, the HTML card log and the same once more, the XLSX
// and the CSV export, each with the peak RSS it reached, and the load of a
// journal of 2,500 to 40,000 lines beside log.json. Prints one JSON line.
//
//   kartenlog_bench [entries=1200] [folder=/tmp/kartenlog_bench] [thumbnail.jpg]
//
// The folder is made anew; the thumbnails of one entry are hard links of one
// file, so 5,000 entries need only 40 MiB of disk. They are 8 KiB of noise,
// or the given picture (for a browser to show: bench/kartenlog_bericht_chromium.py).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app_state.h"
#include "app/befehle/berichte.h"
#include "app/einrichten.h"
#include "app/kartenfluss/log_eintragen.h"
#include "app/befehle/zustand.h"
#include "bench_hilfen.h"
#include "base/json_schreiben.h"
#include "log/log_datei.h"
#include "log/log_journal.h"
#include "platform/dateien.h"
#include "platform/umgebung.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using Uhr = std::chrono::steady_clock;

std::uint64_t status_kb(const char* feld) {
  std::ifstream f("/proc/self/status");
  std::string zeile;
  while (std::getline(f, zeile))
    if (zeile.rfind(feld, 0) == 0) return std::strtoull(zeile.c_str() + std::char_traits<char>::length(feld), nullptr, 10);
  return 0;
}

// Every picture beside the page by its path, with its inode and last write.
std::map<std::string, std::pair<std::uint64_t, std::int64_t>> bilder_beiseite(const fs::path& ordner) {
  std::map<std::string, std::pair<std::uint64_t, std::int64_t>> bilder;
  std::error_code fehler;
  for (auto it = fs::recursive_directory_iterator(ordner, fehler); !fehler && it != fs::recursive_directory_iterator();
       it.increment(fehler)) {
    struct stat st {};
    if (it->is_regular_file() && ::lstat(it->path().c_str(), &st) == 0)
      bilder[it->path().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec};
  }
  return bilder;
}

// `f()`'s number, worked out in a child process, so that what it holds is
// not in this one's figures.
template <class F>
auto im_kind(F f) {
  using Zahl = decltype(f());
  int rohr[2];
  if (pipe(rohr) != 0) return Zahl{};
  pid_t kind = fork();
  if (kind == 0) {
    Zahl n = f();
    (void)!write(rohr[1], &n, sizeof n);
    _exit(0);
  }
  Zahl n{};
  (void)!read(rohr[0], &n, sizeof n);
  waitpid(kind, nullptr, 0);
  close(rohr[0]);
  close(rohr[1]);
  return n;
}

std::string bench_lesen(const fs::path& datei) {
  std::ifstream f(datei, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void spitze_zuruecksetzen() { std::ofstream("/proc/self/clear_refs") << "5\n"; }

std::string mib(std::uint64_t kb) { return fmt::format("{:.0f}", static_cast<double>(kb) / 1024); }

// The thumbnail's bytes when one is given; else each entry's own noise.
std::string vorschau_bild;

Entry eintrag(int i, const fs::path& vorschau) {
  Entry e;
  e.production = "Feature";
  e.fingerprint = fmt::format("{:016x}", 0x9e3779b97f4a7c15ull * static_cast<std::uint64_t>(i + 1));
  e.probe = "a1b2c3d4e5f60718";
  e.kameramann = fmt::format("Operator {}", i % 4);
  e.device = "ALEXA Mini LF";
  e.card_no = static_cast<std::uint32_t>(i + 1);
  e.folder = fmt::format("Day {:02}/A{:03}", i / 20 + 1, i + 1);
  e.dest_a = "/media/main/Feature/" + e.folder;
  e.dest_b = "/media/backup/Feature/" + e.folder;
  e.backups = {e.dest_b};
  e.files = 212;
  e.bytes = 512ull << 30;
  e.status = Kartenstatus::verifiziert();
  e.started = fmt::format("2026-03-{:02}T08:{:02}:00+01:00", i / 20 % 28 + 1, i % 60);
  e.finished = fmt::format("2026-03-{:02}T09:{:02}:00+01:00", i / 20 % 28 + 1, i % 60);
  e.sha256 = false;
  e.pruefsummen = {Pruefsumme::Xxh64};
  fs::create_directories(vorschau / e.fingerprint);
  std::string bild = vorschau_bild;
  if (bild.empty()) {
    bild.resize(8192);
    for (std::size_t b = 0; b < bild.size(); ++b) bild[b] = static_cast<char>((b * 131 + i) & 0xff);
  }
  const fs::path erstes = vorschau / e.fingerprint / "0001.jpg";
  std::ofstream(erstes, std::ios::binary) << bild;
  std::vector<Clip> clips;
  for (int c = 0; c < 100; ++c) {
    Clip clip;
    clip.name = fmt::format("A{:03}C{:03}_260301_R1AB/A{:03}C{:03}_260301_R1AB.mxf", i + 1, c + 1, i + 1, c + 1);
    clip.dauer = 61.5 + c;
    clip.breite = 4448;
    clip.hoehe = 3096;
    clip.fps = 25.0;
    clip.codec = "ARRIRAW";
    clip.timecode = fmt::format("{:02}:{:02}:{:02}:00", 10 + c / 60, c % 60, i % 60);
    clip.vorschau = fmt::format("{:04}.jpg", c + 1);
    if (c > 0) fs::create_hard_link(erstes, vorschau / e.fingerprint / *clip.vorschau);
    clips.push_back(std::move(clip));
  }
  e.clips = clips;
  return e;
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 1200;
  const fs::path ordner = argc > 2 ? argv[2] : "/tmp/kartenlog_bench";
  if (argc > 3) {
    std::ifstream f(argv[3], std::ios::binary);
    vorschau_bild.assign(std::istreambuf_iterator<char>(f), {});
    if (vorschau_bild.empty()) {
      std::fprintf(stderr, "kartenlog_bench: can't read the picture %s\n", argv[3]);
      return 1;
    }
  }
  fs::remove_all(ordner);
  fs::create_directories(ordner / "Vorschau");
  Dateisystem& dfs = system_dateisystem();
  const fs::path log_pfad = ordner / "log.json";

  // The production is made in a child process, so what it used is not in
  // the figures of this one, which starts like the program does.
  const double erste_sicherung = im_kind([&] {
    std::vector<Entry> entries;
    for (int i = 0; i < n; ++i) entries.push_back(eintrag(i, ordner / "Vorschau"));
    auto t = Uhr::now();
    log_speichern(entries, log_pfad, dfs);
    return bench::sekunden_seit(t);
  });
  const std::uint64_t groesse = fs::file_size(log_pfad);
  const Entry neu = eintrag(n, ordner / "Vorschau");
  auto t = Uhr::now();

  // What a start does with the file; the records alone are what stays.
  spitze_zuruecksetzen();
  const std::uint64_t rss_vorher = status_kb("VmRSS:");
  t = Uhr::now();
  std::vector<Entry> geladen = eintraege_laden(log_pfad, dfs);
  const double laden = bench::sekunden_seit(t);
  const std::uint64_t laden_spitze = status_kb("VmHWM:");
  const std::uint64_t rss_geladen = status_kb("VmRSS:");

  // A journal beside log.json of 2,500 to 40,000 lines, each a card's running
  // entry (a card in four resumes the one before): its part of the start, the
  // best of three, grows with its lines; and the whole start with 10,000.
  std::vector<std::pair<int, double>> mit_journal;
  double laden_10000 = 0;
  {
    Entry probe = eintrag(n + 1, ordner / "Vorschau");
    probe.clips = {};
    // The line that ties a journal to this log.json, as the program writes it.
    std::string bindung;
    if (log_journal_schreiben(log_pfad, log_nummer_ziehen(log_pfad), nullptr, probe, dfs)) {
      bindung = bench_lesen(log_journal_pfad(log_pfad));
      bindung.resize(bindung.find('\n') + 1);
    }
    for (int zeilen : {2500, 5000, 10000, 20000, 40000}) {
      std::string text = bindung;
      Entry vorher;
      for (int z = 0; z < zeilen; ++z) {
        Entry e = probe;
        e.fingerprint = fmt::format("j{:08}", z);
        e.card_no = static_cast<std::uint32_t>(n + 2 + z);
        e.status = Kartenstatus::laeuft();
        e.started = fmt::format("2026-04-{:02}T{:02}:{:02}:{:02}+01:00", z / 3600 % 28 + 1, z / 60 % 60, z % 60, 0);
        e.finished.clear();
        const bool fortsetzen = z % 4 == 3;
        if (fortsetzen) e.fingerprint = vorher.fingerprint;
        JsonSchreiber aus(false);
        aus.objekt_anfang();
        aus.feld("folge", static_cast<std::uint64_t>(z + 1));
        aus.schluessel("alt");
        if (fortsetzen) {
          aus.objekt_anfang();
          aus.feld("production", vorher.production);
          aus.feld("fingerprint", vorher.fingerprint);
          aus.feld("started", vorher.started);
          aus.objekt_ende();
        } else {
          aus.null();
        }
        aus.schluessel("entry");
        entry_schreiben(aus, e);
        aus.objekt_ende();
        text += aus.nehmen();
        text += '\n';
        vorher = e;
      }
      std::ofstream(log_journal_pfad(log_pfad), std::ios::binary | std::ios::trunc) << text;
      double beste = 1e9;
      std::size_t anzahl = 0;
      for (int r = 0; r < 3; ++r) {
        std::vector<Entry> liste = geladen;
        auto u = Uhr::now();
        log_journal_anwenden(log_pfad, liste, dfs);
        beste = std::min(beste, bench::sekunden_seit(u));
        anzahl = liste.size();
      }
      mit_journal.emplace_back(zeilen, beste);
      if (anzahl != static_cast<std::size_t>(n) + zeilen - zeilen / 4)
        std::fprintf(stderr, "kartenlog_bench: %zu entries with a journal of %d lines\n", anzahl, zeilen);
      if (zeilen == 10000) {
        auto u = Uhr::now();
        (void)eintraege_laden(log_pfad, dfs);
        laden_10000 = bench::sekunden_seit(u);
      }
    }
    fs::remove(log_journal_pfad(log_pfad));
    std::vector<Entry> leer;
    log_journal_anwenden(log_pfad, leer, dfs);  // the journal's lines are forgotten again
  }
  std::string journal_zahlen;
  for (const auto& [zeilen, sekunden] : mit_journal)
    journal_zahlen += fmt::format("{}\"{}\":{:.3f}", journal_zahlen.empty() ? "" : ",", zeilen, sekunden);

  auto app = std::make_shared<AppState>(ordner, system_umgebung());
  {
    auto c = app->config.sperren();
    c->production = "Feature";
  }
  app->entries.setzen(std::move(geladen));

  spitze_zuruecksetzen();
  double zustand = 1e9;
  std::size_t zustand_groesse = 0;
  std::string stand;
  for (int r = 0; r < 5; ++r) {
    t = Uhr::now();
    auto z = zustand_json(*app, "bench");
    zustand = std::min(zustand, bench::sekunden_seit(t));
    zustand_groesse = z ? z->size() : 0;
    if (z) stand = nlohmann::json::parse(*z).value("entries_stand", "");
  }
  // As the page asks when it holds the entries already.
  double zustand_ruhig = 1e9;
  for (int r = 0; r < 5; ++r) {
    t = Uhr::now();
    auto z = zustand_json(*app, "bench", stand);
    zustand_ruhig = std::min(zustand_ruhig, bench::sekunden_seit(t));
  }

  // A card's save: the lock is held while the texts are taken, the file is
  // written after it.
  t = Uhr::now();
  double gesperrt = 0;
  {
    auto liste = app->entries.sperren();
    liste->anhaengen(neu);
    auto u = Uhr::now();
    auto abzug = log_abziehen(liste->geteilt(), app->log_pfad());
    gesperrt = bench::sekunden_seit(u);
    liste->entfernen_wenn([&](const Entry& e) { return gleicher_lauf(e, neu); });
  }
  t = Uhr::now();
  log_eintrag_abwarten(*app, log_eintragen(*app, nullptr, neu));
  const double sichern = bench::sekunden_seit(t);
  const std::uint64_t sichern_spitze = status_kb("VmHWM:");

  // A card's running entry, on the disk before its first byte: into the
  // card log's journal, whatever the log's length; then the page's snapshot
  // as it asks after the change (the change alone, not the entries).
  Entry laeuft = neu;
  laeuft.fingerprint = "laeuft";
  laeuft.status = Kartenstatus::laeuft();
  laeuft.finished.clear();
  laeuft.clips = {};
  {
    auto z = zustand_json(*app, "bench");
    if (z) stand = nlohmann::json::parse(*z).value("entries_stand", "");
  }
  t = Uhr::now();
  const std::uint64_t laufend_gesamt = log_laufend_eintragen(*app, nullptr, laeuft);
  log_eintrag_abwarten(*app, laufend_gesamt);
  const double laufend = bench::sekunden_seit(t);
  t = Uhr::now();
  auto nach_aenderung = zustand_json(*app, "bench", stand);
  const double zustand_geaendert = bench::sekunden_seit(t);
  const std::size_t zustand_geaendert_groesse = nach_aenderung ? nach_aenderung->size() : 0;

  spitze_zuruecksetzen();
  t = Uhr::now();
  auto bericht = kartenlog_ablegen(*app);
  const double bericht_zeit = bench::sekunden_seit(t);
  const std::uint64_t bericht_spitze = status_kb("VmHWM:");
  std::uint64_t bericht_bytes = fs::file_size(ordner / "Card log.html");

  // The same report again: the pictures beside it are still right, and
  // none is written anew.
  const fs::path bilder_liste = ordner / "pictures-before.txt";
  const std::size_t bilder_anzahl = im_kind([&] {
    const auto bilder = bilder_beiseite(ordner / "Card log files");
    std::ofstream aus(bilder_liste);
    for (const auto& [pfad, bild] : bilder) aus << bild.first << ' ' << bild.second << ' ' << pfad << '\n';
    return bilder.size();
  });
  spitze_zuruecksetzen();
  t = Uhr::now();
  auto wieder = kartenlog_ablegen(*app);
  const double wieder_zeit = bench::sekunden_seit(t);
  const std::uint64_t wieder_spitze = status_kb("VmHWM:");
  const std::size_t wieder_geschrieben = im_kind([&] {
    std::map<std::string, std::pair<std::uint64_t, std::int64_t>> vorher;
    std::ifstream ein(bilder_liste);
    std::pair<std::uint64_t, std::int64_t> bild;
    std::string pfad;
    while (ein >> bild.first >> bild.second && ein.get() && std::getline(ein, pfad)) vorher[pfad] = bild;
    std::size_t neu = 0;
    for (const auto& [p, b] : bilder_beiseite(ordner / "Card log files")) {
      auto v = vorher.find(p);
      if (v == vorher.end() || v->second != b) ++neu;
    }
    return neu;
  });

  spitze_zuruecksetzen();
  t = Uhr::now();
  auto xlsx = export_befehl(*app, "xlsx", (ordner / "Card log.xlsx").string());
  const double xlsx_zeit = bench::sekunden_seit(t);
  const std::uint64_t xlsx_spitze = status_kb("VmHWM:");

  spitze_zuruecksetzen();
  t = Uhr::now();
  auto csv = export_befehl(*app, "csv", (ordner / "Card log.csv").string());
  const double csv_zeit = bench::sekunden_seit(t);
  const std::uint64_t csv_spitze = status_kb("VmHWM:");

  std::printf(
      "{\"entries\":%d,\"clips\":%d,\"log_json_mib\":%.1f,\"first_save_s\":%.3f,"
      "\"load_s\":%.3f,\"load_peak_rss_mib\":%s,\"rss_before_load_mib\":%s,\"rss_loaded_mib\":%s,"
      "\"get_state_s\":%.4f,\"get_state_kib\":%zu,\"get_state_unchanged_s\":%.5f,"
      "\"save_lock_held_s\":%.4f,\"save_s\":%.3f,\"save_peak_rss_mib\":%s,"
      "\"running_entry_s\":%.4f,\"running_entry_saved_whole\":%s,\"get_state_after_change_s\":%.5f,"
      "\"get_state_after_change_kib\":%zu,"
      "\"report_s\":%.3f,\"report_ok\":%s,\"report_html_mib\":%.1f,\"report_files\":%s,\"report_peak_rss_mib\":%s,"
      "\"report_again_s\":%.3f,\"report_again_ok\":%s,\"report_again_peak_rss_mib\":%s,"
      "\"report_pictures\":%zu,\"report_again_pictures_written\":%zu,"
      "\"xlsx_s\":%.3f,\"xlsx_ok\":%s,\"xlsx_peak_rss_mib\":%s,\"csv_s\":%.3f,\"csv_ok\":%s,\"csv_peak_rss_mib\":%s,"
      "\"journal_load_s_by_lines\":{%s},\"load_with_10000_line_journal_s\":%.3f}\n",
      n, n * 100, static_cast<double>(groesse) / (1 << 20), erste_sicherung, laden, mib(laden_spitze).c_str(),
      mib(rss_vorher).c_str(), mib(rss_geladen).c_str(), zustand, zustand_groesse / 1024, zustand_ruhig, gesperrt, sichern,
      mib(sichern_spitze).c_str(), laufend, laufend_gesamt ? "true" : "false", zustand_geaendert,
      zustand_geaendert_groesse / 1024, bericht_zeit, bericht ? "true" : "false",
      static_cast<double>(bericht_bytes) / (1 << 20), fs::exists(ordner / "Card log files") ? "true" : "false",
      mib(bericht_spitze).c_str(), wieder_zeit, wieder ? "true" : "false", mib(wieder_spitze).c_str(),
      bilder_anzahl, wieder_geschrieben, xlsx_zeit,
      xlsx ? "true" : "false", mib(xlsx_spitze).c_str(), csv_zeit,
      csv ? "true" : "false", mib(csv_spitze).c_str(), journal_zahlen.c_str(), laden_10000);
  return 0;
}
