/*
 * Turns the text of /proc/self/mountinfo into Mount records in mount order and picks from them the
 * mounts that count as drives. mountinfo_parsen splits each line into space-separated fields,
 * finds the "-" separator and decodes the octal escapes in paths; mounts_lesen feeds it the live
 * table. laufwerk_mounts filters by file-system type, source name, system volume, bind mounts and
 * system mount points. It relies on mount_von, which picks the longest containing mount point, so
 * that mounts hidden by a later mount are dropped.
 */
#include "platform/linux/mountinfo.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "platform/laufwerke.h"

namespace ovrel::linux_volumes {
namespace {

// Mount points and sources escape blank, tab, newline and backslash as \ooo.
std::string entschluesseln(std::string_view s) {
  std::string aus;
  // Each backslash followed by three octal digits becomes one byte, e.g. "\040" gives 0*64+4*8+0 =
  // 32, a blank. A backslash without three digits after it is kept as it is.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() &&
        std::all_of(s.begin() + i + 1, s.begin() + i + 4, [](char c) { return c >= '0' && c <= '7'; })) {
      aus += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      aus += s[i];
    }
  }
  return aus;
}

// Splits on runs of blanks only, and empty fields are never produced; blanks inside paths are
// escaped in mountinfo, so they cannot split a field.
std::vector<std::string_view> felder(std::string_view zeile) {
  std::vector<std::string_view> aus;
  std::size_t i = 0;
  while (i < zeile.size()) {
    while (i < zeile.size() && zeile[i] == ' ') ++i;
    std::size_t anfang = i;
    while (i < zeile.size() && zeile[i] != ' ') ++i;
    if (i > anfang) aus.push_back(zeile.substr(anfang, i - anfang));
  }
  return aus;
}

bool ist_plattentyp(std::string_view typ) {
  static constexpr std::array<std::string_view, 11> typen = {
      "vfat", "exfat", "ntfs", "ntfs3", "fuseblk", "ext2", "ext3", "ext4", "btrfs", "xfs", "hfsplus"};
  return std::find(typen.begin(), typen.end(), typ) != typen.end();
}

// A source that names a disk block device: /dev/sd*, /dev/nvme*, /dev/mapper/…
bool ist_blockquelle(std::string_view quelle) {
  // Anything under /dev/mapper/ or /dev/disk/ passes. Other sources must be a direct /dev entry
  // whose name has one of the prefixes below plus at least one more character: "/dev/sdb1" passes,
  // while "/dev/sd" and "/dev/pts/0" do not.
  if (quelle.starts_with("/dev/mapper/") || quelle.starts_with("/dev/disk/")) return true;
  if (!quelle.starts_with("/dev/")) return false;
  std::string_view name = quelle.substr(5);
  if (name.find('/') != std::string_view::npos) return false;
  static constexpr std::array<std::string_view, 9> anfaenge = {"sd",   "hd",     "vd",   "xvd", "mmcblk",
                                                               "nvme", "loop",   "dm-",  "md"};
  for (auto a : anfaenge)
    if (name.starts_with(a) && name.size() > a.size()) return true;
  return false;
}

}  // namespace

std::vector<Mount> mountinfo_parsen(std::string_view text) {
  std::vector<Mount> aus;
  while (!text.empty()) {
    std::size_t ende = text.find('\n');
    std::string_view zeile = text.substr(0, ende);
    // A last line without a newline is still parsed; a trailing newline simply ends the loop.
    text = ende == std::string_view::npos ? std::string_view{} : text.substr(ende + 1);
    auto f = felder(zeile);
    // id parent maj:min root target options [optional…] - fstype source superoptions
    auto trenner = std::find(f.begin(), f.end(), std::string_view("-"));
    // The first "-" must have at least six fields before it (id through options) and be followed
    // by at least the fstype and the source. Otherwise the line is skipped.
    if (f.size() < 7 || trenner == f.end() || std::distance(f.begin(), trenner) < 6 ||
        std::distance(trenner, f.end()) < 3)
      continue;
    Mount m;
    m.geraet_nummer = std::string(f[2]);
    m.fs_wurzel = entschluesseln(f[3]);
    m.ziel = entschluesseln(f[4]);
    // The fstype is taken raw; only paths and the source are unescaped.
    m.typ = std::string(trenner[1]);
    m.quelle = entschluesseln(trenner[2]);
    aus.push_back(std::move(m));
  }
  return aus;
}

std::vector<Mount> mounts_lesen() {
  std::ifstream f("/proc/self/mountinfo");
  // An unreadable table yields no mounts, which callers see as no drives and no containing mount.
  if (!f) return {};
  std::stringstream s;
  s << f.rdbuf();
  return mountinfo_parsen(s.str());
}

bool ist_systemziel(const std::filesystem::path& ziel) {
  if (ziel == "/") return true;
  static const std::array<std::filesystem::path, 8> system = {"/boot", "/efi", "/usr", "/var",
                                                               "/proc", "/sys", "/dev", "/run"};
  // Checked before the system list because /run is on it: "/run/media/u/CARD" is not a system
  // target, while "/run/user/1000" is.
  if (pfad_enthaelt("/run/media", ziel)) return false;
  return std::any_of(system.begin(), system.end(), [&](const auto& s) { return pfad_enthaelt(s, ziel); });
}

std::vector<Mount> laufwerk_mounts(const std::vector<Mount>& mounts) {
  std::string system_quelle, system_nummer;
  // If several mounts sit at "/", the last one wins, matching mount_von's tie rule. With none,
  // both strings stay empty, which no parsed field ever is.
  for (const auto& m : mounts)
    if (m.ziel == "/") system_quelle = m.quelle, system_nummer = m.geraet_nummer;
  std::vector<Mount> aus;
  std::set<std::string> gesehen;
  for (const auto& m : mounts) {
    if (!ist_plattentyp(m.typ) || !ist_blockquelle(m.quelle)) continue;
    if (m.quelle == system_quelle || m.geraet_nummer == system_nummer) continue;
    // A second mount of a volume already seen, or of a part of it, is a bind.
    if (m.fs_wurzel != "/" || !gesehen.insert(m.quelle).second) continue;
    if (ist_systemziel(m.ziel)) continue;
    // Hidden under a later mount at the same place: not reachable.
    if (mount_von(mounts, m.ziel) != &m) continue;
    aus.push_back(m);
  }
  std::sort(aus.begin(), aus.end(), [](const Mount& a, const Mount& b) { return a.ziel.native() < b.ziel.native(); });
  return aus;
}

const Mount* mount_von(const std::vector<Mount>& mounts, const std::filesystem::path& pfad) {
  const Mount* best = nullptr;
  std::size_t best_laenge = 0;
  for (const auto& m : mounts) {
    if (!pfad_enthaelt(m.ziel, pfad)) continue;
    // Depth counts path components: "/" gives 1, "/media/card" gives 3.
    std::size_t laenge = std::distance(m.ziel.begin(), m.ziel.end());
    // ">=" lets the later entry win a tie, which is the mount stacked on top and therefore the
    // visible one.
    if (!best || laenge >= best_laenge) best = &m, best_laenge = laenge;
  }
  return best;
}

}  // namespace ovrel::linux_volumes
