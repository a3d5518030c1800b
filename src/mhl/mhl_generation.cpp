#include "mhl/mhl_generation.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <pugixml.hpp>

#include "mhl/kartenordner_sperre.h"
#include "mhl/mhl_datei.h"
#include "mhl/mhl_datum.h"
#include "mhl/mhl_kette.h"
#include "base/html_escape.h"
#include "base/pfad_text.h"
#include "base/xml_zeichen.h"
#include "offload/c4.h"

namespace ovrel {
namespace {

constexpr std::string_view kettenname = mhl_kettenname;

// The chain to extend and the highest sequence number it lists.
struct Kettenbasis {
  std::string text;
  std::uint64_t hoechste = 0;
  bool beiseitelegen = false;  // the file on disk is damaged and must be kept
};

// A chain of the numbered generation files present, in name order.
std::expected<std::string, std::string> kette_aufbauen(
    Dateisystem& ablage, const std::vector<std::filesystem::path>& generationen) {
  std::string kette(mhl_kettengeruest);
  for (const auto& pfad : generationen) {
    std::string name = utf8_ersetzt(pfad.filename().native());
    auto nummer = mhl_nummer(name);
    if (!nummer || xml_zeichen_fehler(name)) continue;
    auto bytes = mhl_datei_lesen(ablage, pfad);
    if (!bytes)
      return std::unexpected(mhl_abgelehnt(pfad, bytes.error()).value_or(pfad_fehler(pfad, bytes.error().message())));
    kette = mhl_kette_erweitern(kette, *nummer, name, c4_id(*bytes));
  }
  return kette;
}

std::expected<Kettenbasis, std::string> kettenbasis(
    Dateisystem& ablage, const std::filesystem::path& kette,
    const std::vector<std::filesystem::path>& generationen) {
  Kettenbasis basis;
  if (ablage.existiert(kette)) {
    if (auto text = mhl_datei_lesen(ablage, kette)) {
      if (auto hoechste = mhl_kette_pruefen(*text)) {
        basis.text = std::move(*text);
        basis.hoechste = *hoechste;
        // A generation a run wrote before it was ended ahead of its chain
        // joins the chain now, so that the chain lists every generation.
        for (const auto& pfad : generationen) {
          std::string name = utf8_ersetzt(pfad.filename().native());
          auto nummer = mhl_nummer(name);
          if (!nummer || *nummer <= basis.hoechste || xml_zeichen_fehler(name)) continue;
          auto bytes = mhl_datei_lesen(ablage, pfad);
          if (!bytes)
            return std::unexpected(
                mhl_abgelehnt(pfad, bytes.error()).value_or(pfad_fehler(pfad, bytes.error().message())));
          basis.text = mhl_kette_erweitern(basis.text, *nummer, name, c4_id(*bytes));
          basis.hoechste = *nummer;
        }
        return basis;
      }
    }
    basis.beiseitelegen = true;
  }
  auto neu = kette_aufbauen(ablage, generationen);
  if (!neu) return std::unexpected(neu.error());
  basis.text = std::move(*neu);
  return basis;
}

// Removes each generation that a run of this program ended while it was
// written left torn and that the chain doesn't list, so no one can have
// relied on it and its number is written anew: one cut off (not well-formed
// XML, naming this program as its tool), or an empty one numbered past an
// intact chain's last. Another tool's damaged file stays.
void zerrissene_generationen_entfernen(Dateisystem& ablage, const std::filesystem::path& kartenordner,
                                       const std::filesystem::path& kette) {
  std::string kettentext;
  if (auto text = mhl_datei_lesen(ablage, kette)) kettentext = std::move(*text);
  const std::optional<std::uint64_t> kettenende =
      kettentext.empty() ? std::nullopt : mhl_kette_pruefen(kettentext);
  for (const auto& pfad : mhl_generationen(ablage, kartenordner)) {
    const std::string name = pfad.filename().string();
    const auto nummer = mhl_nummer(name);
    if (!nummer || kettentext.find(">" + html_escape(name) + "<") != std::string::npos) continue;
    auto text = mhl_datei_lesen(ablage, pfad);
    if (!text) continue;
    pugi::xml_document doc;
    const bool zerrissen = text->empty()
                               ? kettenende && *nummer > *kettenende
                               : !doc.load_buffer(text->data(), text->size()) &&
                                     text->find(">ovrel</tool>") != std::string::npos;
    if (zerrissen) (void)ablage.entfernen(pfad);
  }
}

}  // namespace

bool hat_endung_mhl(std::string_view name) {
  std::size_t punkt = name.rfind('.');
  return punkt != std::string_view::npos && punkt != 0 && name.substr(punkt + 1) == "mhl";
}

std::vector<std::filesystem::path> mhl_generationen(Dateisystem& ablage,
                                                    const std::filesystem::path& kartenordner) {
  const auto ordner = kartenordner / "ascmhl";
  // The record is read only from inside the card folder: a link in place of
  // the folder or of a generation leads elsewhere, and a FIFO or device is no
  // record at all.
  auto art = ablage.status(ordner);
  if (!art || art->art != std::filesystem::file_type::directory) return {};
  auto eintraege = ablage.eintraege(ordner);
  if (!eintraege) return {};
  std::vector<std::string> mhl;
  for (auto& e : *eintraege)
    if (e.art == std::filesystem::file_type::regular && hat_endung_mhl(e.name)) mhl.push_back(std::move(e.name));
  std::sort(mhl.begin(), mhl.end());
  std::vector<std::filesystem::path> pfade;
  pfade.reserve(mhl.size());
  for (const auto& name : mhl) pfade.push_back(ordner / name);
  return pfade;
}

std::optional<std::uint64_t> mhl_nummer(std::string_view dateiname) {
  std::size_t strich = dateiname.find('_');
  if (strich == 0 || strich == std::string_view::npos) return std::nullopt;
  std::uint64_t nummer = 0;
  auto [ende, fehler] = std::from_chars(dateiname.data(), dateiname.data() + strich, nummer);
  if (fehler != std::errc() || ende != dateiname.data() + strich) return std::nullopt;
  if (nummer > mhl_nummer_grenze) return std::nullopt;
  return nummer;
}

std::optional<std::filesystem::path> mhl_neueste_generation(Dateisystem& ablage,
                                                            const std::filesystem::path& kartenordner) {
  std::optional<std::filesystem::path> neueste;
  std::uint64_t hoechste = 0;
  for (const auto& pfad : mhl_generationen(ablage, kartenordner)) {
    auto n = mhl_nummer(pfad.filename().string());
    if (n && (!neueste || *n >= hoechste)) {
      neueste = pfad;
      hoechste = *n;
    }
  }
  return neueste;
}

std::vector<std::string> mhl_ignoriermuster_lesen(Dateisystem& ablage, const std::filesystem::path& kartenordner) {
  const auto neueste = mhl_neueste_generation(ablage, kartenordner);
  if (!neueste) return {};
  auto text = mhl_datei_lesen(ablage, *neueste);
  if (!text) return {};
  pugi::xml_document doc;
  if (!doc.load_buffer(text->data(), text->size())) return {};
  std::vector<std::string> muster;
  for (const auto& knoten :
       doc.select_nodes("/*[local-name()='hashlist']/*[local-name()='processinfo']/*[local-name()='ignore']/*[local-name()='pattern']")) {
    std::string m = knoten.node().text().get();
    if (m.empty() || xml_zeichen_fehler(m) || std::ranges::find(muster, m) != muster.end()) continue;
    muster.push_back(std::move(m));
  }
  return muster;
}

std::expected<MhlGeneration, std::string> mhl_generation_schreiben(
    Dateisystem& ablage, const std::filesystem::path& kartenordner,
    std::span<const Dateieintrag> dateien, UtcZeit erstellt, std::string_view hostname,
    std::string_view version, std::string_view prozess, const MhlAktionsregel& aktion,
    std::span<const std::string> ignorieren) {
  std::vector<std::string> muster = mhl_ignoriermuster_lesen(ablage, kartenordner);
  muster.insert(muster.end(), ignorieren.begin(), ignorieren.end());
  auto text = mhl_xml(dateien, erstellt, hostname, version, prozess, aktion, muster);
  if (!text) return std::unexpected(text.error());
  const std::string ordnername = mhl_ordnername(kartenordner);
  if (auto grund = xml_zeichen_fehler(ordnername))
    return std::unexpected(
        fmt::format("Folder name \"{}\" {}", zeichen_anzeigen(ordnername), *grund));

  const auto ordner = kartenordner / "ascmhl";
  // Only ever inside a card folder that is there: one whose drive went away
  // must not be made anew on the disk below the mount point.
  auto karte = ablage.ziel_status(kartenordner);
  if (!karte) return std::unexpected(karte.error().message());
  if (karte->art != std::filesystem::file_type::directory)
    return std::unexpected(std::make_error_code(std::errc::not_a_directory).message());
  if (auto ok = ablage.ordner_anlegen(ordner); !ok) return std::unexpected(ok.error().message());
  Kartensperre sperre = kartenordner_sperren(ablage, kartenordner);
  const auto kette = ordner / kettenname;
  neu_temp_reste_entfernen(ablage, ordner);
  zerrissene_generationen_entfernen(ablage, kartenordner, kette);
  const auto generationen = mhl_generationen(ablage, kartenordner);
  auto basis = kettenbasis(ablage, kette, generationen);
  if (!basis) return std::unexpected(basis.error());

  std::uint64_t hoechste = basis->hoechste;
  for (const auto& pfad : generationen)
    if (auto n = mhl_nummer(pfad.filename().string())) hoechste = std::max(hoechste, *n);
  // A record that has used up its numbers ends here: a larger one would be
  // written but never read back.
  if (hoechste >= mhl_nummer_grenze)
    return std::unexpected(fmt::format(
        "The ASC MHL record of {} has reached generation {}, the last it can number – no further generation is "
        "written",
        zeichen_anzeigen(ordnername), mhl_nummer_grenze));
  const std::uint64_t nummer = hoechste + 1;

  MhlGeneration neu{mhl_dateiname(nummer, ordnername, erstellt), c4_id(*text)};
  if (auto ok = ablage.neu_schreiben(ordner / neu.dateiname, *text); !ok)
    return std::unexpected(ok.error().message());

  if (basis->beiseitelegen) {
    auto beiseite =
        ordner / fmt::format("{}.unreadable-{}Z", kettenname, mhl_namenszeit(erstellt));
    if (auto ok = ablage.umbenennen_ohne_ersetzen(kette, beiseite); !ok)
      return std::unexpected(ok.error().message());
  }
  std::string neue_kette = mhl_kette_erweitern(basis->text, nummer, neu.dateiname, neu.c4);
  auto temp = ordner / fmt::format("{}.tmp", kettenname);
  if (auto ok = durch_temp_ersetzen(ablage, kette, temp, neue_kette); !ok)
    return std::unexpected(ok.error().message());
  return neu;
}

}  // namespace ovrel
