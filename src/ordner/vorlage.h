// The folder-structure template: a text in which "/" begins a new folder
// level and the blocks {name}, {card}, {project}, {date}, {model} and
// {serial} stand for a card's values. This module checks a template, renders
// it for one card, and derives model and serial from a device's label and key.
//
// Every rendered level is one safe path component: it never holds a
// separator, never is "." or "..", and stays within 255 bytes, so a rendered
// path always lies inside the production folder. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrel {

// The values that fill a template for one card.
struct OrdnerWerte {
  std::string name;
  std::string project;
  std::string date;    // "%Y-%m-%d", or empty when the template has no {date}
  std::string model;
  std::string serial;
  std::uint32_t card = 0;
};

// "{name}/{name}_Card {card}".
std::string_view vorlage_standard();

// None when the template is valid, else the one-line text of the first rule
// it breaks (empty, unknown block, no {name}, no {card} in the last folder,
// {card} above the last folder, "." or ".." as a folder).
std::optional<std::string> vorlage_pruefen(std::string_view vorlage);

// The trimmed template's levels that are not blank, in order.
std::vector<std::string_view> vorlage_ebenen(std::string_view vorlage);

// The card number with at least two digits: 1 gives "01", 123 gives "123".
std::string kartennummer_text(std::uint32_t card);

// One level rendered for the card, with `karte` written in place of {card}.
// The result is a safe folder name; "-" when the level renders empty.
std::string ebene_fuellen(std::string_view ebene, const OrdnerWerte& werte, std::string_view karte);

// The last level's shape around the card number: a folder named prefix,
// digits, suffix is that card's folder. Found by rendering the level with a
// marker in place of {card}; without {card} the suffix is empty.
struct KartenMuster {
  std::string praefix;
  std::string suffix;
};
KartenMuster ebene_muster(std::string_view ebene, const OrdnerWerte& werte);

// Every level rendered for the card; the folder path is these joined.
std::vector<std::string> vorlage_fuellen_ebenen(std::string_view vorlage, const OrdnerWerte& werte);

// The card folder relative to the production folder. Cannot fail; a blank
// template gives an empty path.
std::filesystem::path vorlage_fuellen(std::string_view vorlage, const OrdnerWerte& werte);

// The label up to its first " · ", trimmed: "Sony FX6 · SN 4012345" gives "Sony FX6".
std::string modell_aus_label(std::string_view label);

// The serial number of an "SN:" key, trimmed; empty for every other key.
std::string seriennummer_aus_kennung(std::string_view key);

}  // namespace ovrel
