// Kinds of field a card-log entry may hold that the program can't read, as
// edits of the entry's compact JSON text (a journal line's, or log.json's in
// any layout), with the line that tells what wasn't read and what becomes of
// the entry. Each edit applies to every entry the card flow writes. An entry
// read so is marked read only in part (`teils_gelesen`) besides.
#pragma once

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "log/entry.h"

namespace ovrel::test {

struct UnlesbaresFeld {
  std::string art;      // for the test's trace
  std::string suche;    // a regular expression in the entry's compact text (its first match is edited)
  std::string ersatz;   // what takes its place ($1 … as std::regex_replace has them)
  std::string zeile;    // how the line telling what wasn't read begins
  std::function<void(Entry&)> folge;  // what becomes of the entry read, besides its mark
};

inline std::vector<UnlesbaresFeld> unlesbare_felder() {
  return {
      {"a checksum that isn't hex", R"(("geprueft":\{"\d+":")[0-9a-f]{16}")", R"($1not-a-hex-value!")",
       "`geprueft`: invalid value: ", [](Entry& e) { e.geprueft.clear(); }},
      {"the checksums as a list", R"("geprueft":\{[^}]*\})", R"("geprueft":["0","00000000000000ab"])",
       "`geprueft`: invalid type: sequence, expected a map", [](Entry& e) { e.geprueft.clear(); }},
      {"a finding as a text", R"("sha256":)", R"("befunde":"2 files changed","sha256":)",
       "`befunde`: invalid type: string \"2 files changed\", expected a sequence", [](Entry& e) { e.befunde.clear(); }},
      {"a negative count", R"("files":\d+)", R"("files":-3)", "`files`: invalid value: integer `-3`, expected u64",
       [](Entry& e) { e.files = 0; }},
      {"a status it doesn't know", R"("status":("Laeuft"|"Verifiziert"|\{"Fehler":"[^"]*"\}))", R"("status":"Copying")",
       "`status`: unknown variant `Copying`, expected one of `Laeuft`, `Verifiziert`, `Fehler`",
       [](Entry& e) { e.status = Kartenstatus::laeuft(); }},
      {"a required field missing", R"("dest_b":"[^"]*",)", "", "missing field `dest_b`",
       [](Entry& e) { e.dest_b.clear(); }},
      // Neither value is trusted.
      {"a field given twice", R"(("files":\d+))", R"($1,"files":99)", "duplicate field `files`",
       [](Entry& e) { e.files = 0; }},
  };
}

// What becomes of an entry read with `f`'s field: its fields as `f` says,
// and the mark that it was read only in part.
inline void unlesbar_gelesen(Entry& e, const UnlesbaresFeld& f) {
  f.folge(e);
  e.teils_gelesen = true;
}

// `text` with the first match of `f.suche` edited; unchanged when there is none.
inline std::string unlesbar_machen(const std::string& text, const UnlesbaresFeld& f) {
  return std::regex_replace(text, std::regex(f.suche), f.ersatz, std::regex_constants::format_first_only);
}

}  // namespace ovrel::test
