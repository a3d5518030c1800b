// The one file system tests put in front of the real one: it does the real
// work through system_dateisystem() (as a hull around it) but fails where a test says: a
// destination write at block k, a source read at read k, an action after a
// read or a write (a drive that dies, a process killed), a changed file, a
// corrupted copy, a given amount of free space, a folder that can't be
// listed, any changing step of the small-file writes. It records the
// changing steps it was asked to do.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dateien.h"
#include "platform/dateisystem_huelle.h"

namespace ovrel::test {

class FehlerDateisystem : public DateisystemHuelle {
  using Ergebnis = std::expected<void, std::error_code>;

 public:
  FehlerDateisystem() : DateisystemHuelle(system_dateisystem()) {}

  bool ordner_anlegen_scheitert = false;            // read-only file system
  bool ganz_schreiben_scheitert = false;            // `schreiben`: half the bytes land, then the disk is full
  bool neu_schreiben_scheitert = false;             // disk full before anything is created
  bool ersetzen_scheitert = false;                  // permission denied
  bool umbenennen_ohne_ersetzen_scheitert = false;  // permission denied
  bool ordner_sichern_scheitert = false;            // input/output error
  bool verknuepfen_scheitert = false;               // no hard links on this file system

  // "<operation> <file name> [<file name>]" per changing step of the small-file
  // writes, e.g. "ersetzen config.json.tmp config.json"; "ordner_sichern" without a name.
  std::vector<std::string> schritte() {
    std::lock_guard lock(mutex_);
    return schritte_;
  }

  // Write number `k` (from 0) to `pfad` fails with `fehler`.
  void schreiben_scheitert(const std::filesystem::path& pfad, int k,
                           std::errc fehler = std::errc::no_space_on_device) {
    std::lock_guard lock(mutex_);
    schreibfehler_[pfad] = {k, std::make_error_code(fehler)};
  }
  // Read number `k` (from 0) of `pfad` fails with an I/O error.
  void lesen_scheitert(const std::filesystem::path& pfad, int k) {
    std::lock_guard lock(mutex_);
    lesefehler_[pfad] = k;
  }
  // Every read of `pfad` that reaches byte `offset` fails with an I/O error,
  // whichever handle reads it, as a bad spot on a medium does.
  void lesen_scheitert_ab(const std::filesystem::path& pfad, std::uint64_t offset) {
    std::lock_guard lock(mutex_);
    fehlerstellen_[pfad] = offset;
  }
  // Runs `aktion` after read number `k` (from 0) of `pfad`; with
  // `nur_direkt`, only on a handle opened past the file cache (the copy's
  // read of a source, not its fingerprint's).
  void nach_lesen(const std::filesystem::path& pfad, int k, std::function<void()> aktion, bool nur_direkt = false) {
    std::lock_guard lock(mutex_);
    nach_lesen_[pfad] = {k, std::move(aktion)};
    if (nur_direkt) nur_direkt_.insert(pfad);
  }
  // Runs `aktion` after write number `k` (from 0) to `pfad` landed.
  void nach_schreiben(const std::filesystem::path& pfad, int k, std::function<void()> aktion) {
    std::lock_guard lock(mutex_);
    nach_schreiben_[pfad] = {k, std::move(aktion)};
  }
  // Everything written to `pfad` has its first byte flipped, as a bad medium would.
  void verfaelschen(const std::filesystem::path& pfad) {
    std::lock_guard lock(mutex_);
    verfaelscht_[pfad] = true;
  }
  // Flushing `pfad` to the medium fails with an I/O error.
  void flush_scheitert(const std::filesystem::path& pfad) {
    std::lock_guard lock(mutex_);
    flushfehler_[pfad] = true;
  }
  // Every write (or, with `lesen`, every read) of `pfad` throws, as a
  // broken driver or a bug would.
  void werfen(const std::filesystem::path& pfad, bool lesen = false) {
    std::lock_guard lock(mutex_);
    (lesen ? werfend_lesen_ : werfend_)[pfad] = true;
  }
  void platz_setzen(std::optional<Speicherplatz> platz) {
    std::lock_guard lock(mutex_);
    platz_ = platz;
    platz_gesetzt_ = true;
  }
  // Listing the folder `pfad` fails with `fehler`.
  void auflisten_scheitert(const std::filesystem::path& pfad, std::errc fehler = std::errc::io_error) {
    std::lock_guard lock(mutex_);
    auflistfehler_[pfad] = std::make_error_code(fehler);
  }
  // Creating or opening `pfad` for writing fails with `fehler`, as a name the
  // medium can't store does (EILSEQ on a drive that takes UTF-8 names only).
  void oeffnen_scheitert(const std::filesystem::path& pfad, std::errc fehler) {
    std::lock_guard lock(mutex_);
    oeffnenfehler_[pfad.lexically_normal()] = std::make_error_code(fehler);
  }
  // Making the folder `ordner` fails with `fehler`.
  void ordner_scheitert(const std::filesystem::path& ordner, std::errc fehler) {
    std::lock_guard lock(mutex_);
    ordnerfehler_[ordner.lexically_normal()] = std::make_error_code(fehler);
  }
  int schreib_oeffnungen() const { return schreib_oeffnungen_; }

  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const std::filesystem::path& o) override {
    {
      std::lock_guard lock(mutex_);
      if (auto it = auflistfehler_.find(o); it != auflistfehler_.end()) return std::unexpected(it->second);
    }
    return innen().eintraege(o);
  }

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(
      const std::filesystem::path& pfad) override {
    return lesend(pfad, innen().lesen_oeffnen(pfad), false);
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(
      const std::filesystem::path& pfad) override {
    return lesend(pfad, innen().direkt_oeffnen(pfad), true);
  }
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(
      const std::filesystem::path& pfad, Anlegen art) override {
    if (auto f = vorgegeben(oeffnenfehler_, pfad)) return std::unexpected(*f);
    auto datei = innen().schreiben_oeffnen(pfad, art);
    if (!datei) return datei;
    ++schreib_oeffnungen_;
    std::lock_guard lock(mutex_);
    auto it = schreibfehler_.find(pfad);
    auto fehler = it == schreibfehler_.end() ? std::pair{-1, std::error_code{}} : it->second;
    auto danach = nach_schreiben_.find(pfad);
    auto aktion = danach == nach_schreiben_.end() ? std::pair<int, std::function<void()>>{-1, nullptr}
                                                  : danach->second;
    return std::make_unique<Schreiber>(std::move(*datei), fehler.first, fehler.second,
                                       verfaelscht_.contains(pfad), werfend_.contains(pfad),
                                       flushfehler_.contains(pfad), std::move(aktion));
  }
  std::optional<Speicherplatz> platz(const std::filesystem::path& pfad) override {
    std::lock_guard lock(mutex_);
    return platz_gesetzt_ ? platz_ : innen().platz(pfad);
  }

  Ergebnis ordner_anlegen(const std::filesystem::path& o) override {
    merken("ordner_anlegen " + o.filename().string());
    if (ordner_anlegen_scheitert) return fehler(std::errc::read_only_file_system);
    if (auto f = vorgegeben(ordnerfehler_, o)) return std::unexpected(*f);
    return innen().ordner_anlegen(o);
  }
  Ergebnis ordner_neu_anlegen(const std::filesystem::path& o) override {
    merken("ordner_neu_anlegen " + o.filename().string());
    if (ordner_anlegen_scheitert) return fehler(std::errc::read_only_file_system);
    if (auto f = vorgegeben(ordnerfehler_, o)) return std::unexpected(*f);
    return innen().ordner_neu_anlegen(o);
  }
  Ergebnis privaten_ordner_anlegen(const std::filesystem::path& o) override {
    merken("privaten_ordner_anlegen " + o.filename().string());
    return innen().privaten_ordner_anlegen(o);
  }
  Ergebnis schreiben(const std::filesystem::path& p, std::string_view bytes) override {
    merken("schreiben " + p.filename().string());
    if (ganz_schreiben_scheitert) {
      (void)innen().schreiben(p, bytes.substr(0, bytes.size() / 2));
      return fehler(std::errc::no_space_on_device);
    }
    return innen().schreiben(p, bytes);
  }
  Ergebnis neu_schreiben(const std::filesystem::path& p, std::string_view bytes) override {
    merken("neu_schreiben " + p.filename().string());
    if (neu_schreiben_scheitert) return fehler(std::errc::no_space_on_device);
    return innen().neu_schreiben(p, bytes);
  }
  Ergebnis ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    merken("ersetzen " + von.filename().string() + " " + nach.filename().string());
    if (ersetzen_scheitert) return fehler(std::errc::permission_denied);
    return innen().ersetzen(von, nach);
  }
  Ergebnis umbenennen_ohne_ersetzen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    merken("umbenennen_ohne_ersetzen " + von.filename().string() + " " + nach.filename().string());
    if (umbenennen_ohne_ersetzen_scheitert) return fehler(std::errc::permission_denied);
    return innen().umbenennen_ohne_ersetzen(von, nach);
  }
  Ergebnis ordner_sichern(const std::filesystem::path& o) override {
    merken("ordner_sichern");
    if (ordner_sichern_scheitert) return fehler(std::errc::io_error);
    return innen().ordner_sichern(o);
  }
  Ergebnis entfernen(const std::filesystem::path& p) override {
    merken("entfernen " + p.filename().string());
    return innen().entfernen(p);
  }
  Ergebnis ordner_entfernen(const std::filesystem::path& o) override {
    merken("ordner_entfernen " + o.filename().string());
    return innen().ordner_entfernen(o);
  }
  Ergebnis verknuepfen(const std::filesystem::path& von, const std::filesystem::path& nach) override {
    merken("verknuepfen " + von.filename().string() + " " + nach.filename().string());
    if (verknuepfen_scheitert) return fehler(std::errc::operation_not_permitted);
    return innen().verknuepfen(von, nach);
  }

 private:
  static std::unexpected<std::error_code> fehler(std::errc e) { return std::unexpected(std::make_error_code(e)); }
  std::optional<std::error_code> vorgegeben(const std::map<std::filesystem::path, std::error_code>& fehler,
                                            const std::filesystem::path& pfad) {
    std::lock_guard lock(mutex_);
    auto it = fehler.find(pfad.lexically_normal());
    if (it == fehler.end()) return std::nullopt;
    return it->second;
  }
  void merken(std::string s) {
    std::lock_guard lock(mutex_);
    schritte_.push_back(std::move(s));
  }

  class Leser : public LeseDatei {
   public:
    Leser(std::unique_ptr<LeseDatei> echt, int fehler_bei, int aktion_bei, std::function<void()> aktion,
          bool werfen, std::uint64_t fehlerstelle)
        : echt_(std::move(echt)), fehler_bei_(fehler_bei), aktion_bei_(aktion_bei), aktion_(std::move(aktion)),
          werfen_(werfen), fehlerstelle_(fehlerstelle) {}
    std::expected<std::size_t, std::error_code> lesen(std::span<std::byte> puffer) override {
      if (werfen_) throw std::runtime_error("driver bug");
      int nummer = lesungen_++;
      if (nummer == fehler_bei_ || position_ + puffer.size() > fehlerstelle_)
        return std::unexpected(std::make_error_code(std::errc::io_error));
      auto n = echt_->lesen(puffer);
      if (n) position_ += *n;
      if (nummer == aktion_bei_ && aktion_) aktion_();
      return n;
    }
    std::expected<void, std::error_code> springen(std::uint64_t offset) override {
      auto ok = echt_->springen(offset);
      if (ok) position_ = offset;
      return ok;
    }
    std::expected<std::uint64_t, std::error_code> groesse() override { return echt_->groesse(); }
    std::expected<Dateistatus, std::error_code> status() override { return echt_->status(); }
    bool vom_medium() const override { return echt_->vom_medium(); }
    bool zum_medium(bool sichern) override { return echt_->zum_medium(sichern); }

   private:
    std::unique_ptr<LeseDatei> echt_;
    int fehler_bei_, aktion_bei_;
    std::function<void()> aktion_;
    bool werfen_;
    std::uint64_t fehlerstelle_;
    std::uint64_t position_ = 0;
    int lesungen_ = 0;
  };

  class Schreiber : public SchreibDatei {
   public:
    Schreiber(std::unique_ptr<SchreibDatei> echt, int fehler_bei, std::error_code fehler, bool falsch,
              bool werfen, bool flush_fehler, std::pair<int, std::function<void()>> danach)
        : echt_(std::move(echt)), fehler_bei_(fehler_bei), fehler_(fehler), falsch_(falsch), werfen_(werfen),
          flush_fehler_(flush_fehler), danach_(std::move(danach)) {}
    std::expected<void, std::error_code> schreiben(std::span<const std::byte> daten) override {
      if (werfen_) throw std::runtime_error("driver bug");
      const int nummer = schreibungen_++;
      if (nummer == fehler_bei_) return std::unexpected(fehler_);
      std::expected<void, std::error_code> ok;
      if (falsch_ && !daten.empty()) {
        std::vector<std::byte> kopie(daten.begin(), daten.end());
        kopie[0] ^= std::byte{1};
        falsch_ = false;
        ok = echt_->schreiben(kopie);
      } else {
        ok = echt_->schreiben(daten);
      }
      if (nummer == danach_.first && danach_.second) danach_.second();
      return ok;
    }
    std::expected<void, std::error_code> abschliessen() override {
      if (flush_fehler_) return std::unexpected(std::make_error_code(std::errc::io_error));
      return echt_->abschliessen();
    }
    std::expected<void, std::error_code> bereich_sichern(std::uint64_t von, std::uint64_t laenge) override {
      if (flush_fehler_) return std::unexpected(std::make_error_code(std::errc::io_error));
      return echt_->bereich_sichern(von, laenge);
    }
    void anstossen() override { echt_->anstossen(); }

   private:
    std::unique_ptr<SchreibDatei> echt_;
    int fehler_bei_;
    std::error_code fehler_;
    bool falsch_;
    bool werfen_;
    bool flush_fehler_;
    std::pair<int, std::function<void()>> danach_;
    int schreibungen_ = 0;
  };

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesend(
      const std::filesystem::path& pfad, std::expected<std::unique_ptr<LeseDatei>, std::error_code> datei,
      bool direkt) {
    if (!datei) return datei;
    std::lock_guard lock(mutex_);
    int fehler_bei = lesefehler_.contains(pfad) ? lesefehler_[pfad] : -1;
    auto it = nach_lesen_.find(pfad);
    if (!direkt && nur_direkt_.contains(pfad)) it = nach_lesen_.end();
    int aktion_bei = it == nach_lesen_.end() ? -1 : it->second.first;
    std::function<void()> aktion = it == nach_lesen_.end() ? nullptr : it->second.second;
    auto stelle = fehlerstellen_.find(pfad);
    return std::make_unique<Leser>(std::move(*datei), fehler_bei, aktion_bei, std::move(aktion),
                                   werfend_lesen_.contains(pfad),
                                   stelle == fehlerstellen_.end() ? UINT64_MAX : stelle->second);
  }

  std::mutex mutex_;
  std::map<std::filesystem::path, std::pair<int, std::error_code>> schreibfehler_;
  std::map<std::filesystem::path, int> lesefehler_;
  std::map<std::filesystem::path, std::uint64_t> fehlerstellen_;
  std::map<std::filesystem::path, std::error_code> auflistfehler_;
  std::map<std::filesystem::path, std::error_code> oeffnenfehler_;
  std::map<std::filesystem::path, std::error_code> ordnerfehler_;
  std::map<std::filesystem::path, std::pair<int, std::function<void()>>> nach_lesen_;
  std::set<std::filesystem::path> nur_direkt_;
  std::map<std::filesystem::path, std::pair<int, std::function<void()>>> nach_schreiben_;
  std::map<std::filesystem::path, bool> verfaelscht_;
  std::map<std::filesystem::path, bool> werfend_;
  std::map<std::filesystem::path, bool> flushfehler_;
  std::map<std::filesystem::path, bool> werfend_lesen_;
  std::optional<Speicherplatz> platz_;
  bool platz_gesetzt_ = false;
  std::atomic<int> schreib_oeffnungen_{0};
  std::vector<std::string> schritte_;
};

}  // namespace ovrel::test
