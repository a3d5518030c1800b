/*
 * Builds the CSV text record by record: `csv_feld` escapes each field, `datensatz` joins one row
 * with commas and a line feed, and `csv_text` puts the byte order mark, the heading and the sorted
 * entries in order.
 */
#include "berichte/csv_export.h"

#include "berichte/eintraege_sortieren.h"
#include "berichte/export_zeile.h"

namespace ovrel {
namespace {

bool sieht_nach_formel_aus(std::string_view text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

void datensatz(std::string& aus, const ExportZeile& zeile) {
  for (std::size_t i = 0; i < zeile.size(); ++i) {
    if (i > 0) aus += ',';
    aus += csv_feld(zeile[i]);
  }
  aus += '\n';
}

}  // namespace

std::string csv_feld(std::string_view text) {
  bool formel = sieht_nach_formel_aus(text);
  // Fast path: a field with nothing to quote or neutralise is copied unchanged.
  if (!formel && text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string aus = "\"";
  // The apostrophe goes inside the quotes, so "=1+1" becomes "'=1+1" wrapped in quotes.
  if (formel) aus += '\'';
  for (char c : text) {
    if (c == '"') aus += '"';
    aus += c;
  }
  aus += '"';
  return aus;
}

std::string csv_text(const BerichtDaten& daten) {
  // The UTF-8 byte order mark, so spreadsheets read the text as UTF-8.
  std::string aus = "\xEF\xBB\xBF";
  datensatz(aus, export_kopf(daten.benennung));
  for (const Entry* e : eintraege_sortieren(daten.entries)) datensatz(aus, export_zeile(*e));
  return aus;
}

}  // namespace ovrel
