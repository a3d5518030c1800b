/*
 * Thin helpers over a Laufwerke that pass its volume queries through and turn the results into
 * display names, labels, identity texts and free-space entries. Most first resolve the path to its
 * volume root with volume_pfad and then ask volume_info for that root, so a path below a root and
 * the root itself give the same answer. Any lookup that yields nothing makes the result none.
 */
#include "detect/laufwerke.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/pfad_text.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

}  // namespace

std::vector<fs::path> laufwerke_auflisten(const Laufwerke& lw) { return lw.wurzeln(); }

std::optional<char> laufwerksbuchstabe(std::string_view pfad) {
  // The long-path prefix "\\?\" is dropped first, so "\\?\d:\x" is tested as "d:\x".
  if (pfad.size() > 3 && pfad.starts_with("\\\\?\\")) pfad.remove_prefix(4);
  if (pfad.size() < 2 || pfad[1] != ':') return std::nullopt;
  char c = pfad[0];
  if (!ascii_buchstabe(c)) return std::nullopt;
  // A third character must be a separator: "c:" and "c:/" give C, while "c:x" gives none.
  if (pfad.size() > 2 && pfad[2] != '\\' && pfad[2] != '/') return std::nullopt;
  // Subtracting 32 maps an ASCII lower-case letter to upper case, so 'd' gives 'D'.
  return static_cast<char>(c >= 'a' ? c - 32 : c);
}

std::string laufwerk_name(const fs::path& pfad, const Laufwerke& lw) { return laufwerk_name(pfad, lw.volume_info(pfad)); }

std::string laufwerk_name(const fs::path& pfad, const std::optional<VolumeInfo>& info) {
  // A blank label, as ist_leer judges it, falls back to the path's last component.
  if (info && !ist_leer(info->label)) return info->label;
  return pfad_text(eigener_name(pfad));
}

std::optional<std::string> laufwerk_etikett(const fs::path& pfad, const Laufwerke& lw) {
  auto wurzel = lw.volume_pfad(pfad);
  if (!wurzel) return std::nullopt;
  auto info = lw.volume_info(*wurzel);
  if (!info || ist_leer(info->label)) return std::nullopt;
  return info->label;
}

std::optional<VolumeInfo> laufwerk_info(const fs::path& wurzel, const Laufwerke& lw) {
  return lw.volume_info(wurzel);
}

std::optional<std::string> volume_pfad(const fs::path& pfad, const Laufwerke& lw) {
  auto w = lw.volume_pfad(pfad);
  if (!w) return std::nullopt;
  return w->string();
}

Kartenort kartenort(const fs::path& quelle, const Laufwerke& lw) {
  Kartenort ort;
  // The mount number is read only when the source's volume root can be found; the volume number is
  // read for the source path itself.
  if (auto wurzel = lw.volume_pfad(quelle)) ort.mount = lw.mount_nummer(*wurzel);
  ort.volume = lw.volume_nummer(quelle);
  return ort;
}

bool noch_dort(const Kartenort& damals, const fs::path& quelle, const Laufwerke& lw) {
  const Kartenort jetzt = kartenort(quelle, lw);
  // A part unknown then is not compared. A part known then must be equal now, so a mount that is
  // unreadable now counts as moved.
  return (!damals.mount || jetzt.mount == damals.mount) && (!damals.volume || jetzt.volume == damals.volume);
}

std::optional<VolumeKennung> laufwerk_kennung(const fs::path& pfad, const Laufwerke& lw) {
  auto wurzel = lw.volume_pfad(pfad);
  if (!wurzel) return std::nullopt;
  auto info = lw.volume_info(*wurzel);
  // A volume without a serial number yields none even when its root is known.
  if (!info || !info->seriennummer) return std::nullopt;
  return VolumeKennung{wurzel->string(), *info->seriennummer};
}

std::optional<std::string> laufwerk_kennung_ordner(const fs::path& pfad, const Laufwerke& lw, Dateisystem& dfs) {
  if (!ist_ordner(dfs, pfad)) return std::nullopt;
  auto k = laufwerk_kennung(pfad, lw);
  if (!k) return std::nullopt;
  // Zero-padded to eight upper-case digits, so 0x12ABCD gives "0012ABCD".
  return fmt::format("{:08X}", k->seriennummer);
}

std::optional<std::string> dateisystem_ordner(const fs::path& pfad, const Laufwerke& lw, Dateisystem& dfs) {
  if (!ist_ordner(dfs, pfad)) return std::nullopt;
  auto k = lw.dateisystem(pfad);
  if (!k || k->id.empty()) return std::nullopt;
  // The id and mount point are joined by one space, which dateisystem_teile splits on again.
  return k->id + " " + k->wurzel.string();
}

DateisystemTeile dateisystem_teile(std::string_view text) {
  // Splitting at the first space keeps spaces inside the mount point: "abc /media/my card" gives
  // id "abc" and path "/media/my card". Without a space the whole text is the id and the path is
  // empty.
  auto leer = text.find(' ');
  if (leer == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, leer)), fs::path(std::string(text.substr(leer + 1)))};
}

std::optional<std::string> datentraeger_nummer(const fs::path& pfad, const Laufwerke& lw) {
  return lw.datentraeger(pfad);
}

std::optional<Laufwerkseintrag> freier_platz(const fs::path& pfad, const Laufwerke& lw) {
  auto frei = lw.freie_bytes(pfad);
  if (!frei) return std::nullopt;
  std::string name = "PC";
  // "PC" also remains when the volume root of a path off the system volume can't be found.
  if (!lw.auf_systemvolume(pfad))
    if (auto wurzel = lw.volume_pfad(pfad)) name = laufwerk_name(*wurzel, lw);
  return Laufwerkseintrag{std::move(name), *frei};
}

nlohmann::ordered_json laufwerk_eintrag(const Laufwerkseintrag& e) {
  nlohmann::ordered_json j;
  j["name"] = e.name;
  j["frei"] = e.frei;
  return j;
}

}  // namespace ovrel
