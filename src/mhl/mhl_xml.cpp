/*
 * Builds a generation's XML text and the names around it. mhl_xml first checks every file name,
 * the host name, the tool version and each extra ignore pattern. It then writes creatorinfo,
 * processinfo with the fixed and then the extra ignore patterns, and one hash entry per file
 * through eintrag_schreiben, which orders the checksums by schema rank. One creation date serves
 * as creationdate and as every hashdate. mhl_ordnername, mhl_ignoriermuster and mhl_dateiname give
 * the card folder's name, a name escaped as a literal pattern, and the generation file name.
 */
#include "mhl/mhl_xml.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "base/html_escape.h"
#include "mhl/mhl_datum.h"
#include "base/xml_zeichen.h"

namespace ovrel {
namespace {

// Written first in every generation, ahead of the caller's patterns, and never repeated by them.
constexpr std::array<std::string_view, 7> ignoriert = {
    ".DS_Store", "._*", ".Spotlight-V100", ".fseventsd", ".Trashes", "ascmhl", "ascmhl/",
};

// Element rank in the order the schema demands; the index is the rank.
constexpr std::array<std::string_view, 6> elementnamen = {"c4",     "md5",  "sha1",
                                                          "xxh128", "xxh3", "xxh64"};
// xxh3 gets no Pruefsumme rank because its value comes from the entry's own xxh3 field, not from
// pruefwerte.
constexpr std::size_t rang_xxh3 = 4;

std::optional<std::size_t> rang(Pruefsumme p) {
  switch (p) {
    case Pruefsumme::C4: return 0;
    case Pruefsumme::Md5: return 1;
    case Pruefsumme::Sha1: return 2;
    case Pruefsumme::Xxh128: return 3;
    case Pruefsumme::Xxh64: return 5;
    // Any other algorithm has no slot and is not written.
    default: return std::nullopt;
  }
}

std::expected<void, std::string> pruefen(std::span<const Dateieintrag> dateien,
                                         std::string_view hostname, std::string_view version) {
  // The first bad name ends the check, so the error names only that file.
  for (const Dateieintrag& d : dateien)
    if (auto grund = xml_name_fehler(d.pfad))
      return std::unexpected(fmt::format("{}: the name {}, which ASC MHL can't record",
                                         zeichen_anzeigen(d.pfad), *grund));
  if (auto grund = xml_zeichen_fehler(hostname))
    return std::unexpected(fmt::format("Host name \"{}\" {}", zeichen_anzeigen(hostname), *grund));
  if (auto grund = xml_zeichen_fehler(version))
    return std::unexpected(
        fmt::format("Tool version \"{}\" {}", zeichen_anzeigen(version), *grund));
  return {};
}

void eintrag_schreiben(std::string& aus, const Dateieintrag& d, std::string_view aktion,
                       const std::string& hashdatum) {
  // One slot per rank: the first value of an algorithm wins.
  std::array<std::optional<std::string>, elementnamen.size()> werte;
  // Filled before pruefwerte is read, so this slot always holds the field as 16 lowercase hex
  // digits, e.g. 255 as 00000000000000ff.
  werte[rang_xxh3] = fmt::format("{:016x}", d.xxh3);
  for (const auto& [algorithmus, text] : d.pruefwerte)
    if (auto r = rang(algorithmus); r && !werte[*r]) werte[*r] = text;

  auto out = std::back_inserter(aus);
  aus += "    <hash>\n";
  fmt::format_to(out, "      <path size=\"{}\" lastmodificationdate=\"{}\">{}</path>\n",
                 d.groesse, mhl_datum(d.geaendert), xml_name_escape(d.pfad));
  // Walking the slots by rank writes the elements in schema order, whatever order pruefwerte has.
  for (std::size_t r = 0; r < werte.size(); ++r)
    if (werte[r])
      fmt::format_to(out, "      <{0} action=\"{1}\" hashdate=\"{2}\">{3}</{0}>\n",
                     elementnamen[r], aktion, hashdatum, html_escape(*werte[r]));
  aus += "    </hash>\n";
}

}  // namespace

std::string_view mhl_aktion(const std::set<std::string>& pfade, const Dateieintrag& eintrag) {
  return pfade.contains(eintrag.pfad) ? "verified" : "original";
}

// Ignores the entry and marks every file verified.
std::string_view mhl_immer_verifiziert(const Dateieintrag&) { return "verified"; }

std::expected<std::string, std::string> mhl_xml(std::span<const Dateieintrag> dateien,
                                                UtcZeit erstellt, std::string_view hostname,
                                                std::string_view version,
                                                std::string_view prozess,
                                                const MhlAktionsregel& aktion,
                                                std::span<const std::string> ignorieren) {
  if (auto ok = pruefen(dateien, hostname, version); !ok) return std::unexpected(ok.error());
  for (const auto& muster : ignorieren)
    if (auto grund = xml_zeichen_fehler(muster))
      return std::unexpected(fmt::format("Ignore pattern \"{}\" {}", zeichen_anzeigen(muster), *grund));
  // Formatted once, so creationdate and all hashdate attributes agree to the second.
  const std::string datum = mhl_datum(erstellt);

  std::string aus;
  aus.reserve(1024 + dateien.size() * 400);
  auto out = std::back_inserter(aus);
  aus += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  aus += "<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">\n";
  aus += "  <creatorinfo>\n";
  fmt::format_to(out, "    <creationdate>{}</creationdate>\n", datum);
  fmt::format_to(out, "    <hostname>{}</hostname>\n", html_escape(hostname));
  fmt::format_to(out, "    <tool version=\"{}\">ovrel</tool>\n", html_escape(version));
  aus += "  </creatorinfo>\n";
  aus += "  <processinfo>\n";
  // prozess is inserted unescaped, so it must already be valid element text.
  fmt::format_to(out, "    <process>{}</process>\n", prozess);
  aus += "    <ignore>\n";
  // The fixed patterns go in unescaped; none holds a character that XML needs escaped.
  for (std::string_view muster : ignoriert)
    fmt::format_to(out, "      <pattern>{}</pattern>\n", muster);
  // A pattern already in the list is written once.
  std::vector<std::string_view> geschrieben(ignoriert.begin(), ignoriert.end());
  for (const auto& muster : ignorieren) {
    // Compared as raw text, so a pattern equal to a fixed one or to an earlier caller pattern is
    // skipped; e.g. "ascmhl" in ignorieren adds nothing.
    if (std::ranges::find(geschrieben, muster) != geschrieben.end()) continue;
    geschrieben.push_back(muster);
    fmt::format_to(out, "      <pattern>{}</pattern>\n", html_escape(muster));
  }
  aus += "    </ignore>\n";
  aus += "  </processinfo>\n";
  // The schema wants at least one entry inside <hashes>; an empty card
  // leaves the element out.
  if (!dateien.empty()) {
    aus += "  <hashes>\n";
    for (const Dateieintrag& d : dateien) eintrag_schreiben(aus, d, aktion(d), datum);
    aus += "  </hashes>\n";
  }
  aus += "</hashlist>\n";
  return aus;
}

std::string mhl_ordnername(const std::filesystem::path& kartenordner) {
  std::string letzte;
  for (const auto& teil : kartenordner.relative_path()) {
    const std::string& t = teil.native();
    // Empty and "." parts are skipped, so "/cards/A001/" and "cards/A001/." both give "A001".
    if (t.empty() || t == ".") continue;
    letzte = t;
  }
  // A last part of ".." names no folder by itself, so the result is empty.
  if (letzte == "..") return {};
  return utf8_ersetzt(letzte);
}

std::string mhl_ignoriermuster(std::string_view name) {
  std::string aus;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '\\' || c == '*' || c == '?' || c == '[' || c == ']' || (i == 0 && (c == '!' || c == '#')) ||
        (c == ' ' && i + 1 == name.size()))
      aus += '\\';
    aus += c;
  }
  return aus;
}

std::string mhl_dateiname(std::uint64_t nummer, std::string_view ordnername, UtcZeit erstellt) {
  // The number is padded to at least four digits; e.g. 7 with folder A001 gives "0007_A001_" plus
  // the mhl_namenszeit text plus "Z.mhl", while 12345 keeps all five digits.
  return fmt::format("{:04}_{}_{}Z.mhl", nummer, ordnername, mhl_namenszeit(erstellt));
}

}  // namespace ovrel
