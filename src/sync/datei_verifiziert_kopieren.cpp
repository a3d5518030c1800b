/*
 * Copies one file for the backup sync without ever touching the target until the copy is proven.
 * The bytes go to a temporary file beside the target and are hashed as they are read from the
 * source. The written file is then read back and its hash compared. Only a match is renamed to the
 * target name, and the rename never replaces an existing file. TempAufraeumen removes the
 * temporary file on every return after it was created, unless the rename succeeded.
 */
#include "sync/datei_verifiziert_kopieren.h"

#include <fmt/format.h>

#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "offload/ausgerichteter_puffer.h"
#include "offload/datei_pruefsummen.h"
#include "offload/hasher.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

std::string fehler(const fs::path& pfad, const std::error_code& ec) { return pfad_fehler(pfad, ec); }

// Removes the temporary file when the copy ends without giving it its name.
class TempAufraeumen {
 public:
  TempAufraeumen(Dateisystem& ablage, fs::path pfad) : ablage_(ablage), pfad_(std::move(pfad)) {}
  // The removal result is ignored, so a failed cleanup never hides the error that ended the copy.
  ~TempAufraeumen() {
    if (!behalten_) (void)ablage_.entfernen(pfad_);
  }
  // Called only after the rename succeeded, when the temporary path no longer exists under that
  // name.
  void behalten() { behalten_ = true; }

 private:
  Dateisystem& ablage_;
  fs::path pfad_;
  bool behalten_ = false;
};

}  // namespace

// "/b/A001/clip.mov" gives "/b/A001/.ovrel-sync-clip.mov", in the same folder as the target so the
// final rename stays within one folder.
fs::path sync_temp_pfad(const fs::path& ziel) {
  return ziel.parent_path() / (".ovrel-sync-" + ziel.filename().native());
}

std::expected<Kopierausgang, std::string> datei_verifiziert_kopieren(const fs::path& quelle,
                                                                     const fs::path& ziel,
                                                                     Dateisystem& fs) {
  const fs::path ordner = ziel.parent_path();
  if (auto ok = fs.ordner_anlegen(ordner); !ok) return std::unexpected(fehler(ziel, ok.error()));
  const fs::path temp = sync_temp_pfad(ziel);

  // The source is opened before anything is done at the temporary path, so a missing source leaves
  // that path untouched.
  auto lesen = fs.lesen_oeffnen(quelle);
  if (!lesen) return std::unexpected(fehler(quelle, lesen.error()));

  // A temporary file left by an earlier failure is removed, not reused, so
  // that whatever lies there (a link, another file) is never written through.
  if (auto weg = fs.entfernen(temp); !weg && weg.error() != std::errc::no_such_file_or_directory)
    return std::unexpected(fehler(temp, weg.error()));
  // Exclusive creation fails if something appeared at the path between the removal and this open,
  // instead of writing into it.
  auto schreiben = fs.schreiben_oeffnen(temp, Anlegen::Exklusiv);
  if (!schreiben) return std::unexpected(fehler(temp, schreiben.error()));
  // The guard exists only from here on, so a temporary file that could not be created is never
  // removed by this function.
  TempAufraeumen aufraeumen(fs, temp);

  AusgerichteterPuffer puffer;
  // A buffer that could not be allocated is reported against the source as not enough memory.
  if (!puffer.da()) return std::unexpected(fehler(quelle, std::make_error_code(std::errc::not_enough_memory)));
  Xxh3Strom strom;
  for (;;) {
    auto gelesen = (*lesen)->lesen(puffer.fenster());
    if (!gelesen) return std::unexpected(fehler(quelle, gelesen.error()));
    // A read of zero bytes marks the end of the source.
    if (*gelesen == 0) break;
    auto block = std::span<const std::byte>(puffer.fenster().first(*gelesen));
    // The hash is fed from the bytes read, so it stands for the source and not for what the write
    // call accepted.
    strom.fuettern(block);
    if (auto ok = (*schreiben)->schreiben(block); !ok) return std::unexpected(fehler(temp, ok.error()));
  }
  // Both handles are released before the read-back, which therefore reads the file after its write
  // was finished.
  lesen->reset();
  if (auto ok = (*schreiben)->abschliessen(); !ok) return std::unexpected(fehler(temp, ok.error()));
  schreiben->reset();

  auto zurueck = datei_xxh3(temp, fs);
  if (!zurueck) return std::unexpected(fehler(temp, zurueck.error()));
  if (*zurueck != strom.wert())
    return std::unexpected(fmt::format("Checksum mismatch: {}", pfad_text(ziel)));

  // If a target appeared meanwhile, it is left alone: the result is ZielErschienen, and the guard
  // removes the temporary file.
  if (auto ok = fs.umbenennen_ohne_ersetzen(temp, ziel); !ok) {
    if (ok.error() == std::errc::file_exists) return Kopierausgang::ZielErschienen;
    return std::unexpected(fehler(ziel, ok.error()));
  }
  aufraeumen.behalten();
  (void)fs.ordner_sichern(ordner);
  return Kopierausgang::Kopiert;
}

}  // namespace ovrel
