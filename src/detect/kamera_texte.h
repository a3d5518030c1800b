// Small text readers of the device recognition: values of ExifTool's JSON
// output, iXML tags, XML sidecar attributes and clip-name prefixes.
// Pure functions, safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ovrel {

// A string trimmed of white space, or a number's decimal text; none for an
// empty result, for every other kind of value and for a text made only of
// '0' characters (a zero serial number counts as missing).
std::optional<std::string> json_text(const nlohmann::json& wert);

// The trimmed text after the first "<{tag}>" up to the next "</"; none when
// either is missing or the text is empty.
std::optional<std::string> ixml_wert(std::string_view ixml, std::string_view tag);

// The trimmed text after the first `{name}="` up to the next '"'; none when
// either is missing or the text is empty. Not an XML parser on purpose: the
// sidecar files of cameras are only searched for one attribute.
std::optional<std::string> sidecar_attribut(std::string_view xml, std::string_view name);

// The leading ASCII letters, blanks and '_' of the file name, without
// trailing white space: "GX" for GX010123.MP4, "DJI_" for DJI_0001.MP4,
// "" for 0001.MOV or no path.
std::string clipname_praefix(const std::optional<std::filesystem::path>& pfad);

}  // namespace ovrel
