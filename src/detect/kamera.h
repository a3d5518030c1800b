// Recognising the device that recorded a card.
//
// The key is the same for one physical device on every card and differs
// between devices wherever the card tells them apart: a serial number (from
// the first clip through ExifTool, from XML sidecar files, or from a sound
// recorder's broadcast WAVE header), else a camera identifier in the clip
// names, else a pattern of the card's folder layout. Read-only (files through
// the given `Dateisystem`, the clip's tags through ExifTool); runs on the
// calling thread and shares no state.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "detect/werkzeuge.h"
#include "platform/dateien.h"

namespace ovrel {

struct KameraKennung {
  std::string key;    // "SN:{}", "ARRI:{}", "RED:{}", "MUSTER:{}|{}" or, for a recorder, "MUSTER:{}|{}|{MODEL}"
  std::string label;  // for the user, e.g. "FX6 · SN 123456"
  bool audio = false;  // recognised as a sound recorder from its WAVE files

  bool operator==(const KameraKennung&) const = default;
};

// Always gives a key and a label: every failure only moves on to the next rule.
// With `werkzeuge` (the card's), ExifTool isn't started once it hung on the
// card, and a run of it that hangs here is marked there.
KameraKennung kamera_erkennen(const std::filesystem::path& wurzel, Dateisystem& fs,
                              Werkzeugsperre* werkzeuge = nullptr);

// "MUSTER:{folders}|{prefix}": the upper-cased names of the folders directly
// under the root (".RDM" reels as "*.RDM"), sorted and without repeats,
// joined by ','; then the upper-cased clip-name prefix of `clip`.
std::string muster_schluessel(const std::filesystem::path& wurzel, const std::optional<std::filesystem::path>& clip,
                              Dateisystem& fs);

}  // namespace ovrel
