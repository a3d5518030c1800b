// The onset envelopes of sound sync kept in the data folder, one file per
// media file, so that each file is decoded at most once per production. A
// file is known by its content fingerprint and size (offload/fingerabdruck.h),
// not by its path: a copy on a backup or a card run twice finds the same
// envelope.
//
// Each envelope file holds a mark, the number of values, the values and an
// XXH3-64 of everything before it. A file that is short, long, of another
// mark or count, whose sum doesn't match or that holds a value that isn't
// finite is not used: the envelope is made again and the file replaced. A
// file of no values records that the media file has no sound ffmpeg can use.
//
// Files are replaced through a temporary file and a rename, so a reader sees
// the old or the new envelope, never half of one. Safe from any number of
// threads; two threads writing the same envelope write equal bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "detect/werkzeuge.h"
#include "platform/dateien.h"

namespace ovrel {

// The key of a media file: "{fingerprint:016x}-{size}"; none when it can't be read.
std::optional<std::string> huellkurven_schluessel(const std::filesystem::path& datei, Dateisystem& fs);

// The bytes of an envelope file and back; none for bytes that aren't one.
std::string huellkurve_kodieren(std::span<const float> werte);
std::optional<std::vector<float>> huellkurve_dekodieren(std::string_view bytes);

class HuellkurvenAblage {
 public:
  // Envelopes below `ordner` ("Tonsync/Huellkurven" in the data folder); an
  // empty path keeps nothing.
  HuellkurvenAblage(std::filesystem::path ordner, Dateisystem& fs) : ordner_(std::move(ordner)), fs_(fs) {}

  // The stored envelope of the key: values, empty for "no usable sound";
  // none when there is no usable file.
  std::optional<std::vector<float>> laden(const std::string& schluessel) const;
  // Stores the envelope; failures are dropped (the envelope is made again next time).
  void ablegen(const std::string& schluessel, std::span<const float> werte) const;

 private:
  std::filesystem::path ordner_;
  Dateisystem& fs_;
};

// The envelope of a media file, from the store when it holds it, else
// decoded with ffmpeg and stored. Empty when the file has no usable sound;
// none when ffmpeg isn't there or the file can't be read (nothing is stored
// then).
std::optional<std::vector<float>> huellkurve_holen(const HuellkurvenAblage& ablage, const std::filesystem::path& datei,
                                                   Dateisystem& fs);

// The same for one run: ffmpeg isn't started once it hung in the run
// (`werkzeuge`); `zu_spaet` tells that the envelope is missing because it
// hung (here or before).
std::optional<std::vector<float>> huellkurve_holen(const HuellkurvenAblage& ablage, const std::filesystem::path& datei,
                                                   Dateisystem& fs, Werkzeugsperre& werkzeuge, bool& zu_spaet,
                                                   std::chrono::milliseconds grundzeit = werkzeug_grundzeit);

}  // namespace ovrel
