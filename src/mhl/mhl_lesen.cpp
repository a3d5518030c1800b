/*
 * Parses generation texts with pugixml into MhlEintrag values. mhl_eintraege walks the root's
 * hashes/hash elements, and eintrag_lesen takes each entry's path, size, date and known hash
 * children through helpers that match elements by local name and gather their character data.
 * mhl_lesen adds the file side: it picks the first generation by name and checks its UTF-8 before
 * parsing. mhl_parsen and liste_oder_leer turn an error into an empty list, and mhl_pfad_zulaessig
 * is a separate check on paths read.
 */
#include "mhl/mhl_lesen.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <pugixml.hpp>

#include "mhl/mhl_datei.h"
#include "mhl/mhl_datum.h"
#include "mhl/mhl_generation.h"
#include "base/pfad_text.h"
#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

// This fixed order sets the order of MhlEintrag::hashes, whatever order the file lists them in.
constexpr std::array<std::string_view, 6> hashnamen = {"c4",     "md5",  "sha1",
                                                       "xxh128", "xxh3", "xxh64"};

std::string_view lokaler_name(const pugi::xml_node& knoten) {
  std::string_view name = knoten.name();
  // Everything up to the first colon counts as a namespace prefix, so "m:hash" and "hash" both
  // give "hash".
  std::size_t doppelpunkt = name.find(':');
  return doppelpunkt == std::string_view::npos ? name : name.substr(doppelpunkt + 1);
}

// Returns an empty xml_node when nothing matches, which tests false in the callers.
pugi::xml_node erstes_kind(const pugi::xml_node& eltern, std::string_view name) {
  for (pugi::xml_node kind : eltern.children())
    if (kind.type() == pugi::node_element && lokaler_name(kind) == name) return kind;
  return {};
}

std::string_view getrimmt(std::string_view t) {
  constexpr std::string_view leer = " \t\r\n";
  std::size_t anfang = t.find_first_not_of(leer);
  // Empty or all-blank text gives an empty view, which eintrag_lesen then drops.
  if (anfang == std::string_view::npos) return {};
  return t.substr(anfang, t.find_last_not_of(leer) - anfang + 1);
}

// The element's character data; comments inside it are skipped.
std::string inhalt(const pugi::xml_node& element) {
  std::string text;
  for (pugi::xml_node kind : element.children())
    if (kind.type() == pugi::node_pcdata || kind.type() == pugi::node_cdata) text += kind.value();
  return text;
}

std::uint64_t groesse_lesen(std::string_view t) {
  // One leading '+' is removed because from_chars refuses it; e.g. "+42" gives 42, while "-1", "4
  // 2", "" or an overflowing number give 0.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  std::uint64_t wert = 0;
  auto [ende, fehler] = std::from_chars(t.data(), t.data() + t.size(), wert);
  if (t.empty() || fehler != std::errc() || ende != t.data() + t.size()) return 0;
  return wert;
}

MhlEintrag eintrag_lesen(const pugi::xml_node& hash, const pugi::xml_node& pfad) {
  MhlEintrag e;
  // A file name may begin or end with a blank; the path is taken as written.
  e.path = inhalt(pfad);
  e.size = groesse_lesen(pfad.attribute("size").value());
  // An absent or malformed date falls back to the epoch instead of refusing the entry.
  e.lastmodificationdate =
      mhl_datum_lesen(pfad.attribute("lastmodificationdate").value()).value_or(UtcZeit{});
  for (std::string_view name : hashnamen) {
    pugi::xml_node element = erstes_kind(hash, name);
    if (!element) continue;
    // Only the first element of each format is read; a second md5 in the same hash is ignored.
    std::string wert(getrimmt(inhalt(element)));
    if (!wert.empty()) e.hashes.emplace_back(name, std::move(wert));
  }
  return e;
}

}  // namespace

std::expected<std::vector<MhlEintrag>, std::string> mhl_eintraege(std::string_view text) {
  pugi::xml_document dok;
  pugi::xml_parse_result ergebnis =
      dok.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!ergebnis)
    return std::unexpected(fmt::format("not well-formed XML ({} at byte {})",
                                       ergebnis.description(), ergebnis.offset));
  std::vector<MhlEintrag> eintraege;
  pugi::xml_node wurzel = dok.document_element();
  // Another root element gives an empty list rather than an error, which mhl_lesen reports as "no
  // hashes".
  if (lokaler_name(wurzel) != "hashlist") return eintraege;
  for (pugi::xml_node hashes : wurzel.children()) {
    if (hashes.type() != pugi::node_element || lokaler_name(hashes) != "hashes") continue;
    for (pugi::xml_node hash : hashes.children()) {
      if (hash.type() != pugi::node_element || lokaler_name(hash) != "hash") continue;
      // A hash without a path element gives no entry at all.
      if (pugi::xml_node pfad = erstes_kind(hash, "path"))
        eintraege.push_back(eintrag_lesen(hash, pfad));
    }
  }
  return eintraege;
}

std::vector<MhlEintrag> mhl_parsen(std::string_view text) {
  return liste_oder_leer(mhl_eintraege(text));
}

std::expected<std::vector<MhlEintrag>, std::string> mhl_lesen(
    Dateisystem& ablage, const std::filesystem::path& kartenordner) {
  auto generationen = mhl_generationen(ablage, kartenordner);
  if (generationen.empty()) return std::unexpected("no ASC MHL file");
  // The first name in byte order is the lowest number while numbers share their width, which the
  // four-digit padding in mhl_dateiname keeps up to 9999.
  const auto& erste = generationen.front();
  auto text = mhl_datei_lesen(ablage, erste);
  if (!text) return std::unexpected(mhl_abgelehnt(erste, text.error()).value_or(text.error().message()));
  // Checked here because the parse below is told to treat the bytes as UTF-8.
  if (!utf8_gueltig(*text)) return std::unexpected("stream did not contain valid UTF-8");
  auto eintraege = mhl_eintraege(*text);
  if (!eintraege) return std::unexpected(pfad_fehler(erste, eintraege.error()));
  if (eintraege->empty()) return std::unexpected(pfad_fehler(erste, "no hashes"));
  return eintraege;
}

std::vector<MhlEintrag> liste_oder_leer(
    std::expected<std::vector<MhlEintrag>, std::string> ergebnis) {
  if (!ergebnis) return {};
  return std::move(*ergebnis);
}

bool mhl_pfad_zulaessig(std::string_view pfad) {
  // A backslash could separate parts on some platforms and a NUL would end the name early, so
  // either refuses the path.
  if (pfad.empty() || pfad.find('\\') != std::string_view::npos ||
      pfad.find('\0') != std::string_view::npos)
    return false;
  while (true) {
    std::size_t strich = pfad.find('/');
    std::string_view teil = pfad.substr(0, strich);
    // An empty part catches a leading "/", a doubled "//" and a trailing "/"; e.g. "a//b" fails on
    // the empty part between the slashes, "a/" on the empty part after it.
    if (teil.empty() || teil == "." || teil == "..") return false;
    if (strich == std::string_view::npos) return true;
    pfad.remove_prefix(strich + 1);
  }
}

}  // namespace ovrel
