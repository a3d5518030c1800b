// The clips and sound files of one card folder with their records, as a
// sound-sync run takes them, and their store in the data folder: each card
// is walked and probed once, when its own sync runs (or, for a card from
// before, the first time a later card needs it); later runs read its days,
// times and formats from the store without opening any of its files.
//
// A card's file in the store ("Tonsync/Karten/{key}.json") is keyed by its
// folder and the card's fingerprint and carries a checksum of its text
// (gepruefter_text.h). Names in it are relative to the card folder; a file
// whose sum doesn't match, that isn't JSON of this shape, names a path
// outside the folder, holds a value of the wrong kind, or holds only files
// with neither length nor day (what a probe past ExifTool's time limit left
// in earlier versions) is not used: the card is walked and probed again and
// the file replaced. Files are replaced through a temporary file and a
// rename. Safe from any number of threads.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dateien.h"
#include "tonsync/datei_probe.h"

namespace ovrel {

// Clips as bild_dateien_sortiert finds them; sound files from the folder
// walk through tondateien_filtern; each list in path order.
struct KartenMedien {
  std::vector<DateiProbe> videos;
  std::vector<DateiProbe> toene;
  // ExifTool passed its time limit: the records hold the files' paths only,
  // and the card is never stored so (it is probed again next time).
  bool zu_spaet = false;
  // ExifTool isn't there or gave no readable answer (the records lack what
  // only it tells), or its answer left files out (their records lack it):
  // the card isn't stored so either.
  std::optional<ExifOhneAntwort> exiftool_fehler;
  std::size_t ausgelassen = 0;
};

// Walks the folder and probes its files with one ExifTool run (none when
// ExifTool hung on the card: `werkzeuge`, which a run past its limit marks).
KartenMedien karten_medien_proben(const std::filesystem::path& kartenordner, Dateisystem& fs,
                                  Werkzeugsperre* werkzeuge = nullptr);
// The same for several folders, one result each, with one ExifTool run for all.
std::vector<KartenMedien> karten_medien_proben(const std::vector<std::filesystem::path>& kartenordner, Dateisystem& fs);
// The folders walked only, as a probe past ExifTool's limit leaves them (`zu_spaet`).
std::vector<KartenMedien> karten_medien_ungelesen(const std::vector<std::filesystem::path>& kartenordner,
                                                  Dateisystem& fs);

// The text of a card's record and back (its file holds it with its sum).
// None when a name isn't valid UTF-8 or a path doesn't lie below the folder
// (kodieren), or for a text that isn't a card's record (dekodieren).
std::optional<std::string> karten_medien_kodieren(const KartenMedien& medien, const std::filesystem::path& kartenordner);
std::optional<KartenMedien> karten_medien_dekodieren(std::string_view text, const std::filesystem::path& kartenordner);

class KartenVerzeichnis {
 public:
  // Cards' files below `ordner` ("Tonsync/Karten" in the data folder); an
  // empty path keeps nothing.
  KartenVerzeichnis(std::filesystem::path ordner, Dateisystem& fs) : ordner_(std::move(ordner)), fs_(fs) {}

  std::optional<KartenMedien> laden(const std::filesystem::path& kartenordner, std::string_view fingerprint) const;
  // Failures are dropped, and a card read past ExifTool's limit isn't
  // stored: the card is probed again next time.
  void ablegen(const std::filesystem::path& kartenordner, std::string_view fingerprint, const KartenMedien& medien) const;

 private:
  std::filesystem::path datei(const std::filesystem::path& kartenordner, std::string_view fingerprint) const;
  std::filesystem::path ordner_;
  Dateisystem& fs_;
};

}  // namespace ovrel
