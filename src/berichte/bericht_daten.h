// What a report of the current production needs, copied out of the shared
// state once, so the page and the exports are built without any lock held.
// Plain value; the functions are pure and thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/projekt.h"
#include "log/entry.h"

namespace ovrel {

struct BerichtDaten {
  std::string production;
  Benennung benennung = Benennung::Operator;
  std::vector<Entry> entries;           // the production's entries in log order
  std::filesystem::path kunden_logo;    // empty: no customer logo
  std::string notiz;
  // The project's drives as the page names them: the mount point of the drive
  // that holds each destination (the destination itself where none does).
  std::string haupt_laufwerk;           // empty: none chosen
  std::vector<std::string> sicherungs_laufwerke;
};

// A card's number as a report shows it: "07"-style digits with `breite`
// places, or nothing for a folder backup, which has no number.
std::string kartennummer_text(std::uint32_t card_no, int breite = 1);

// Frames per second as the page shows them: at most three decimals, no
// trailing zeros ("25", "29.97", "23.976").
std::string fps_text(double fps);

// The heading of the first column: "Operator" or "Camera".
std::string_view erste_spalte(Benennung benennung);

// The sum of the entry's clip durations in seconds.
double clips_dauer(const Entry& e);

}  // namespace ovrel
