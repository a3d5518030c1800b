// A `Dateisystem` that hands every call to another one. A part that changes
// what a few calls do (a guard in front of the destinations, a faulty medium
// in a test) derives from it and overrides only those; everything else
// reaches the inner file system unchanged, including methods added to
// `Dateisystem` later. The writes of new records (`neu_schreiben`) are made
// of the hull's own calls, so a wrapper sees each of their steps. Thread-safe as far as the inner file system is.
#pragma once

#include "platform/dateien.h"

namespace ovrel {

class DateisystemHuelle : public Dateisystem {
 public:
  // `innen` outlives the hull.
  explicit DateisystemHuelle(Dateisystem& innen) : innen_(innen) {}

  // The file system every call is handed to.
  Dateisystem& innen() const { return innen_; }

  std::expected<Dateistatus, std::error_code> status(const std::filesystem::path& p) override {
    return innen_.status(p);
  }
  std::expected<Dateistatus, std::error_code> ziel_status(const std::filesystem::path& p) override {
    return innen_.ziel_status(p);
  }
  bool existiert(const std::filesystem::path& p) override { return innen_.existiert(p); }
  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const std::filesystem::path& o) override {
    return innen_.eintraege(o);
  }
  std::expected<std::filesystem::path, std::error_code> kanonisch(const std::filesystem::path& p) override {
    return innen_.kanonisch(p);
  }
  std::optional<Speicherplatz> platz(const std::filesystem::path& p) override { return innen_.platz(p); }
  bool inodes_bleiben(const std::filesystem::path& p) override { return innen_.inodes_bleiben(p); }
  std::string dateisystem_art(const std::filesystem::path& p) override { return innen_.dateisystem_art(p); }
  std::expected<void, std::error_code> schreiben_erlaubt(const std::filesystem::path& o) override {
    return innen_.schreiben_erlaubt(o);
  }

  std::expected<std::unique_ptr<LeseDatei>, std::error_code> lesen_oeffnen(const std::filesystem::path& p) override {
    return innen_.lesen_oeffnen(p);
  }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const std::filesystem::path& p) override {
    return innen_.direkt_oeffnen(p);
  }
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const std::filesystem::path& p,
                                                                                  Anlegen art) override {
    return innen_.schreiben_oeffnen(p, art);
  }

  std::expected<std::string, std::error_code> lesen(const std::filesystem::path& p) override { return innen_.lesen(p); }
  std::expected<std::string, std::error_code> fremd_lesen(const std::filesystem::path& p,
                                                          std::uint64_t grenze) override {
    return innen_.fremd_lesen(p, grenze);
  }
  std::expected<void, std::error_code> schreiben(const std::filesystem::path& p, std::string_view b) override {
    return innen_.schreiben(p, b);
  }
  std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& o) override {
    return innen_.ordner_anlegen(o);
  }
  std::expected<void, std::error_code> ordner_neu_anlegen(const std::filesystem::path& o) override {
    return innen_.ordner_neu_anlegen(o);
  }
  std::expected<void, std::error_code> privaten_ordner_anlegen(const std::filesystem::path& o) override {
    return innen_.privaten_ordner_anlegen(o);
  }
  std::expected<void, std::error_code> ersetzen(const std::filesystem::path& v, const std::filesystem::path& n) override {
    return innen_.ersetzen(v, n);
  }
  std::expected<void, std::error_code> umbenennen_ohne_ersetzen(const std::filesystem::path& v,
                                                                const std::filesystem::path& n) override {
    return innen_.umbenennen_ohne_ersetzen(v, n);
  }
  std::expected<void, std::error_code> ordner_sichern(const std::filesystem::path& o) override {
    return innen_.ordner_sichern(o);
  }
  std::expected<void, std::error_code> entfernen(const std::filesystem::path& p) override {
    return innen_.entfernen(p);
  }
  std::expected<std::unique_ptr<Belegung>, std::error_code> belegen(const std::filesystem::path& p) override {
    return innen_.belegen(p);
  }
  std::expected<bool, std::error_code> unbelegt_entfernen(const std::filesystem::path& p) override {
    return innen_.unbelegt_entfernen(p);
  }
  std::expected<void, std::error_code> ordner_entfernen(const std::filesystem::path& o) override {
    return innen_.ordner_entfernen(o);
  }
  std::expected<void, std::error_code> verknuepfen(const std::filesystem::path& von,
                                                   const std::filesystem::path& nach) override {
    return innen_.verknuepfen(von, nach);
  }

 private:
  Dateisystem& innen_;
};

}  // namespace ovrel
