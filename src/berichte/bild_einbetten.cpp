/*
 * Turns picture files into <img> elements that carry their bytes as Base64 data URLs. A logo
 * passes extension, media type, file status and read in that order, and any failing step gives an
 * empty text; a thumbnail is only read, and a failed read gives an empty box.
 */
#include "berichte/bild_einbetten.h"

#include <system_error>

#include "base/base64.h"
#include "base/utf8.h"
#include "platform/dateien.h"

namespace ovrel {
namespace {

// `klasse` is placed straight before `src=`, so a non-empty one must end in a space, as
// "class=kunde " does.
std::string img_element(std::string_view klasse, std::string_view medientyp, std::string_view bytes) {
  std::string aus = "<img ";
  aus += klasse;
  aus += "src=\"data:";
  aus += medientyp;
  aus += ";base64,";
  aus += base64(bytes);
  aus += "\" alt=\"\">";
  return aus;
}

}  // namespace

std::optional<std::string_view> logo_medientyp(const std::filesystem::path& logo) {
  std::string endung = logo.extension().string();
  // An extension of "." alone or no extension at all is shorter than two characters and has no
  // type.
  if (endung.size() < 2) return std::nullopt;
  endung = ascii_klein(std::string_view(endung).substr(1));
  if (endung == "jpg" || endung == "jpeg") return "image/jpeg";
  if (endung == "png") return "image/png";
  if (endung == "svg") return "image/svg+xml";
  return std::nullopt;
}

std::string logo_element(const std::filesystem::path& logo) {
  if (logo.empty()) return {};
  auto medientyp = logo_medientyp(logo);
  if (!medientyp) return {};
  auto status = system_dateisystem().ziel_status(logo);
  // The status is checked before reading, so a file over the limit is never read whole into
  // memory.
  if (!status || status->art != std::filesystem::file_type::regular || status->groesse > logo_hoechstgroesse) return {};
  auto bytes = system_dateisystem().lesen(logo);
  // Checked again after the read, because the file can change between the status call and the
  // read.
  if (!bytes || bytes->size() > logo_hoechstgroesse) return {};
  return img_element("class=kunde ", *medientyp, *bytes);
}

std::string vorschau_element(const std::filesystem::path& bild) {
  auto bytes = system_dateisystem().lesen(bild);
  if (!bytes) return "<div class=noimg></div>";
  // Always marked as JPEG, whatever the bytes are.
  return img_element("", "image/jpeg", *bytes);
}

}  // namespace ovrel
