// Writes JSON text in the two forms the system uses: pretty (two blanks per
// level, ": " after a key, "[]" and "{}" for empty containers, no final line
// break) and compact (no blanks at all).
//
// Strings escape only the quotation mark, the backslash and characters below
// 0x20 (\b \t \n \f \r, else \u00xx); everything else stays UTF-8 as it is.
// Bytes that are not valid UTF-8 are written as U+FFFD, so the output always
// reads back. Floats are written in the shortest form that reads back, whole
// values with ".0"; a value that is not finite is written 0.0.
// A JsonSchreiber belongs to one thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

class JsonSchreiber {
 public:
  explicit JsonSchreiber(bool huebsch);

  void objekt_anfang();
  void objekt_ende();
  void feld_anfang();
  void feld_ende();
  // The key of the next member of the open object; its value follows.
  void schluessel(std::string_view name);

  void text(std::string_view wert);
  void pfad(const std::filesystem::path& wert);
  void wahrheit(bool wert);
  void zahl(std::uint64_t wert);
  void zahl(double wert);
  void null();
  // A value that is already compact JSON text, written as it is.
  void roh(std::string_view json);

  // Shorthands for a member: key, then value.
  void feld(std::string_view name, std::string_view wert) { schluessel(name); text(wert); }
  void feld(std::string_view name, const std::string& wert) { schluessel(name); text(wert); }
  void feld(std::string_view name, const char* wert) { schluessel(name); text(wert); }
  void feld(std::string_view name, const std::filesystem::path& wert) { schluessel(name); pfad(wert); }
  void feld(std::string_view name, bool wert) { schluessel(name); wahrheit(wert); }
  void feld(std::string_view name, std::uint64_t wert) { schluessel(name); zahl(wert); }
  void feld(std::string_view name, std::uint32_t wert) { schluessel(name); zahl(std::uint64_t{wert}); }
  void feld(std::string_view name, double wert) { schluessel(name); zahl(wert); }
  // An array of strings.
  void feld(std::string_view name, const std::vector<std::string>& werte);
  void feld(std::string_view name, const std::vector<std::filesystem::path>& werte);

  // The text written so far.
  const std::string& ergebnis() const { return aus_; }
  std::string nehmen() { return std::move(aus_); }

 private:
  void vor_wert();
  void zeilenumbruch();

  bool huebsch_;
  bool nach_schluessel_ = false;
  std::vector<std::size_t> anzahl_;  // elements written per open container
  std::string aus_;
};

// `wert` as a JSON string literal, quotes included.
std::string json_textform(std::string_view wert);
// `wert` as a JSON number: shortest round-trip form, ".0" on whole values, 0.0 if not finite.
std::string json_zahlform(double wert);

}  // namespace ovrel
