#include "ordner/vorlage.h"

#include <array>
#include <utility>
#include <fmt/format.h>

#include "ordner/dateiname.h"
#include "config/projekt.h"
#include "base/utf8.h"
#include "ordner/text.h"

namespace ovrel {
namespace {

constexpr std::array<std::string_view, 6> bloecke = {"name", "card", "project", "date", "model", "serial"};

void alle_ersetzen(std::string& text, std::string_view was, std::string_view durch) {
  std::size_t pos = 0;
  while ((pos = text.find(was, pos)) != std::string::npos) {
    text.replace(pos, was.size(), durch);
    pos += durch.size();
  }
}

bool ist_block(std::string_view innen) {
  for (auto b : bloecke) {
    if (b == innen) return true;
  }
  return false;
}

std::optional<std::string> unbekannter_block(std::string_view t) {
  std::size_t pos = 0;
  while (true) {
    std::size_t auf = t.find('{', pos);
    if (auf == std::string_view::npos) return std::nullopt;
    std::size_t zu = t.find('}', auf + 1);
    if (zu == std::string_view::npos) return std::nullopt;
    std::string_view innen = t.substr(auf + 1, zu - auf - 1);
    if (!ist_block(innen)) {
      return fmt::format("Unknown block {{{}}} – use {{name}}, {{card}}, {{project}}, {{date}}, {{model}}, {{serial}}",
                         innen);
    }
    pos = zu + 1;
  }
}

// The parts between "/" characters, empty ones included.
std::vector<std::string_view> stuecke(std::string_view t) {
  std::vector<std::string_view> aus;
  std::size_t anfang = 0;
  while (true) {
    std::size_t ende = t.find('/', anfang);
    if (ende == std::string_view::npos) {
      aus.push_back(t.substr(anfang));
      return aus;
    }
    aus.push_back(t.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
}

// What the longest name made from a card folder's name adds to it: the ASC
// MHL generation "{sequence up to 999999}_{folder}_{YYYY-MM-DD_HHMMSS}Z.mhl".
constexpr std::size_t dokument_zusatz = 30;
// The widest card number, so a value is cut the same way for every card.
constexpr std::string_view breiteste_karte = "4294967295";

// Steps 1 to 6 of rendering a level: the values, cleaned, in their order. A
// value too long for the level is shortened first, the longest one by its
// share of the excess, until the level with the widest card number leaves
// room for the names of the card's documents: the card number is never cut.
std::string werte_einsetzen(std::string_view ebene, const OrdnerWerte& werte, std::string_view karte) {
  std::array<std::pair<std::string_view, std::string>, 5> teile = {{
      {"{name}", dateiname_saeubern(leerraum_trimmen(werte.name))},
      {"{project}", dateiname_saeubern(leerraum_trimmen(werte.project))},
      {"{date}", dateiname_saeubern(werte.date)},
      {"{model}", dateiname_saeubern(leerraum_trimmen(werte.model))},
      {"{serial}", dateiname_saeubern(leerraum_trimmen(werte.serial))},
  }};
  auto einsetzen = [&](std::string_view k) {
    std::string text(ebene);
    alle_ersetzen(text, teile[0].first, teile[0].second);
    alle_ersetzen(text, "{card}", k);
    for (std::size_t i = 1; i < teile.size(); ++i) alle_ersetzen(text, teile[i].first, teile[i].second);
    return text;
  };
  constexpr std::size_t grenze = max_namenslaenge - dokument_zusatz;
  for (;;) {
    std::string probe = einsetzen(breiteste_karte);
    if (probe.size() <= grenze) break;
    std::pair<std::string_view, std::string>* laengster = nullptr;
    std::size_t vorkommen = 0;
    for (auto& teil : teile) {
      std::size_t n = 0;
      for (std::size_t pos = ebene.find(teil.first); pos != std::string_view::npos;
           pos = ebene.find(teil.first, pos + 1))
        ++n;
      if (n > 0 && !teil.second.empty() && (!laengster || teil.second.size() > laengster->second.size())) {
        laengster = &teil;
        vorkommen = n;
      }
    }
    if (!laengster) break;  // the template's own text is too long; the name is cut at the end
    const std::size_t weg = (probe.size() - grenze + vorkommen - 1) / vorkommen;
    std::string& wert = laengster->second;
    auf_laenge_kuerzen(wert, wert.size() > weg ? wert.size() - weg : 0);
    wert = std::string(ebenenrand_trimmen(wert, Rand::ende));
  }
  return einsetzen(karte);
}

}  // namespace

std::string_view vorlage_standard() { return standard_vorlage; }

std::optional<std::string> vorlage_pruefen(std::string_view vorlage) {
  std::string_view t = leerraum_trimmen(vorlage);
  if (t.empty()) return "Please set a folder structure";
  if (auto fehler = unbekannter_block(t)) return fehler;
  if (t.find("{name}") == std::string_view::npos) {
    return "The folder structure needs {name} – card numbers count per name";
  }
  std::string_view ohne_schraegstrich = t;
  while (!ohne_schraegstrich.empty() && ohne_schraegstrich.back() == '/') ohne_schraegstrich.remove_suffix(1);
  std::size_t letzter = ohne_schraegstrich.rfind('/');
  std::string_view letzte_ebene =
      letzter == std::string_view::npos ? ohne_schraegstrich : ohne_schraegstrich.substr(letzter + 1);
  if (letzte_ebene.find("{card}") == std::string_view::npos) {
    return "The last folder needs {card}, so every card gets its own folder";
  }
  if (letzter != std::string_view::npos &&
      ohne_schraegstrich.substr(0, letzter).find("{card}") != std::string_view::npos) {
    return "Use {card} only in the last folder";
  }
  for (auto stueck : stuecke(t)) {
    stueck = leerraum_trimmen(stueck);
    if (stueck == "." || stueck == "..") return "Please don't use . or .. as a folder";
  }
  return std::nullopt;
}

std::vector<std::string_view> vorlage_ebenen(std::string_view vorlage) {
  std::vector<std::string_view> ebenen;
  for (auto stueck : stuecke(leerraum_trimmen(vorlage))) {
    if (!ist_leer(stueck)) ebenen.push_back(stueck);
  }
  return ebenen;
}

std::string kartennummer_text(std::uint32_t card) { return fmt::format("{:02}", card); }

std::string ebene_fuellen(std::string_view ebene, const OrdnerWerte& werte, std::string_view karte) {
  return ordnername_saeubern(werte_einsetzen(ebene, werte, karte));
}

KartenMuster ebene_muster(std::string_view ebene, const OrdnerWerte& werte) {
  // Control characters of the template itself become "-" first, so the only
  // NUL left after filling in is the marker (the values are cleaned already).
  std::string text = werte_einsetzen(zeichen_ersetzen(ebene), werte, std::string_view("\0", 1));
  std::size_t marke = text.find('\0');
  if (marke == std::string::npos) {
    return {std::string(ebenenrand_trimmen(zeichen_ersetzen(text))), {}};
  }
  std::string vorn = zeichen_ersetzen(std::string_view(text).substr(0, marke));
  std::string hinten = zeichen_ersetzen(std::string_view(text).substr(marke + 1));
  return {std::string(ebenenrand_trimmen(vorn, Rand::anfang)), std::string(ebenenrand_trimmen(hinten, Rand::ende))};
}

std::vector<std::string> vorlage_fuellen_ebenen(std::string_view vorlage, const OrdnerWerte& werte) {
  std::string karte = kartennummer_text(werte.card);
  std::vector<std::string> aus;
  for (auto ebene : vorlage_ebenen(vorlage)) aus.push_back(ebene_fuellen(ebene, werte, karte));
  return aus;
}

std::filesystem::path vorlage_fuellen(std::string_view vorlage, const OrdnerWerte& werte) {
  std::filesystem::path pfad;
  for (const auto& ebene : vorlage_fuellen_ebenen(vorlage, werte)) pfad /= ebene;
  return pfad;
}

std::string modell_aus_label(std::string_view label) {
  std::size_t trenner = label.find(" · ");
  return std::string(leerraum_trimmen(label.substr(0, trenner)));
}

std::string seriennummer_aus_kennung(std::string_view key) {
  if (!key.starts_with("SN:")) return {};
  return std::string(leerraum_trimmen(key.substr(3)));
}

}  // namespace ovrel
