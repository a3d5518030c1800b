#include "platform/linux/dateisystem_art.h"

#include <blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string_view>

#include "platform/linux/mountinfo.h"

namespace ovrel::linux_volumes {
namespace {

std::string nummer_text(dev_t geraet) {
  return std::to_string(major(geraet)) + ":" + std::to_string(minor(geraet));
}

// What udev recorded for the block device `geraet`, read by any user.
std::string udev_typ(dev_t geraet) {
  std::ifstream daten("/run/udev/data/b" + nummer_text(geraet));
  constexpr std::string_view schluessel = "E:ID_FS_TYPE=";
  for (std::string zeile; std::getline(daten, zeile);)
    if (zeile.starts_with(schluessel)) return zeile.substr(schluessel.size());
  return {};
}

// The type in the device's superblock; empty for a user who may not open it.
std::string superblock_typ(const std::string& geraet) {
  blkid_probe pr = blkid_new_probe_from_filename(geraet.c_str());
  if (!pr) return {};
  std::string typ;
  blkid_probe_enable_superblocks(pr, 1);
  blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_TYPE);
  const char* daten = nullptr;
  std::size_t laenge = 0;
  if (blkid_do_safeprobe(pr) == 0 && blkid_probe_lookup_value(pr, "TYPE", &daten, &laenge) == 0 && daten)
    typ.assign(daten, laenge);
  while (!typ.empty() && typ.back() == '\0') typ.pop_back();
  blkid_free_probe(pr);
  return typ;
}

}  // namespace

std::string dateisystem_art(const std::filesystem::path& pfad) {
  struct stat st {};
  if (::stat(pfad.c_str(), &st) != 0) return {};
  const std::string nummer = nummer_text(st.st_dev);
  for (const Mount& m : mounts_lesen()) {
    if (m.geraet_nummer != nummer) continue;
    if (!m.typ.starts_with("fuse")) return m.typ;
    // "fuseblk.exfat" names its driver's type; a bare "fuseblk" leaves it to the device.
    if (auto punkt = m.typ.find('.'); punkt != std::string::npos) return m.typ.substr(punkt + 1);
    struct stat gst {};
    if (!m.quelle.starts_with("/dev/") || ::stat(m.quelle.c_str(), &gst) != 0 || !S_ISBLK(gst.st_mode)) return {};
    if (std::string typ = udev_typ(gst.st_rdev); !typ.empty()) return typ;
    return superblock_typ(m.quelle);
  }
  return {};
}

}  // namespace ovrel::linux_volumes
