// The drive list (`platten`) on destinations that hold a production's cards
// against empty ones: two ext4 loop images, one empty, one holding N cards'
// folders in the project's layout (Feature/Operator k/Operator k_Card NN/
// with three clip folders of one clip each, as bench/kartenlog_fenster.py
// files them). Measures the first answer (nothing known of the drives yet)
// and the next ones, each the best of three, for the empty drive alone and
// the full one alone. Prints one JSON line with the load average.
//
//   sudo platten_bench [cards=5000] [folder=/tmp/platten_bench]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <unistd.h>

#include "bench_hilfen.h"
#include "detect/platten.h"
#include "platform/dateien.h"
#include "platform/laufwerke.h"

namespace {

namespace fs = std::filesystem;
using namespace ovrel;
using Uhr = std::chrono::steady_clock;

// The machine's volumes, of which the list offers only the one measured.
class EineWurzel : public Laufwerke {
 public:
  explicit EineWurzel(fs::path wurzel) : wurzel_(std::move(wurzel)) {}
  std::vector<fs::path> wurzeln() const override { return {wurzel_}; }
  std::optional<fs::path> volume_pfad(const fs::path& p) const override { return echt().volume_pfad(p); }
  std::optional<VolumeInfo> volume_info(const fs::path& w) const override { return echt().volume_info(w); }
  std::optional<std::string> datentraeger(const fs::path& p) const override { return echt().datentraeger(p); }
  std::optional<std::string> volume_nummer(const fs::path& p) const override { return echt().volume_nummer(p); }
  std::optional<DateisystemKennung> dateisystem(const fs::path& p) const override { return echt().dateisystem(p); }
  std::optional<std::uint64_t> freie_bytes(const fs::path& p) const override { return echt().freie_bytes(p); }
  bool auf_systemvolume(const fs::path& p) const override { return echt().auf_systemvolume(p); }

 private:
  static const Laufwerke& echt() { return system_laufwerke(); }
  fs::path wurzel_;
};

bool ausfuehren(const std::string& befehl) { return std::system(befehl.c_str()) == 0; }

// An ext4 image of `mib` MiB mounted at `ziel`; the loop device.
std::string einhaengen(const fs::path& bild, const fs::path& ziel, int mib, const std::string& label) {
  fs::create_directories(ziel);
  if (!ausfuehren(fmt::format("truncate -s {}M '{}' && mkfs.ext4 -q -F -L {} '{}'", mib, bild.string(), label,
                              bild.string())))
    return {};
  std::string geraet;
  if (FILE* p = popen(fmt::format("losetup --find --show '{}'", bild.string()).c_str(), "r")) {
    char zeile[256] = {};
    if (fgets(zeile, sizeof zeile, p)) geraet = zeile;
    pclose(p);
  }
  while (!geraet.empty() && (geraet.back() == '\n' || geraet.back() == ' ')) geraet.pop_back();
  if (geraet.empty() || !ausfuehren(fmt::format("mount '{}' '{}'", geraet, ziel.string()))) return {};
  return geraet;
}

void karten_anlegen(const fs::path& wurzel, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string betreiber = fmt::format("Operator {}", i % 4);
    const fs::path karte = wurzel / "Feature" / betreiber / fmt::format("{}_Card {:02}", betreiber, i / 4 + 1);
    for (int c = 0; c < 3; ++c) {
      const std::string clip = fmt::format("A{:03}C{:03}_260301_R1AB", i + 1, c + 1);
      fs::create_directories(karte / clip);
      std::ofstream(karte / clip / (clip + ".mxf"), std::ios::binary) << std::string(1024, '.');
    }
  }
  fs::create_directories(wurzel / "Feature");
}

struct Zeiten {
  double erste = 1e9, wieder = 1e9;
  std::size_t platten = 0;
};

Zeiten messen(const fs::path& wurzel) {
  EineWurzel lw(wurzel);
  Dateisystem& dfs = system_dateisystem();
  Zeiten z;
  for (int r = 0; r < 3; ++r) {
    Kartenbefunde befunde;
    auto t = Uhr::now();
    z.platten = platten(lw, dfs, befunde).size();
    z.erste = std::min(z.erste, bench::sekunden_seit(t));
    for (int w = 0; w < 3; ++w) {
      t = Uhr::now();
      (void)platten(lw, dfs, befunde);
      z.wieder = std::min(z.wieder, bench::sekunden_seit(t));
    }
  }
  return z;
}

}  // namespace

int main(int argc, char** argv) {
  if (geteuid() != 0) {
    std::fprintf(stderr, "platten_bench needs root (loop mounts)\n");
    return 1;
  }
  const int n = argc > 1 ? std::atoi(argv[1]) : 5000;
  const fs::path ordner = argc > 2 ? argv[2] : "/tmp/platten_bench";
  fs::remove_all(ordner);
  fs::create_directories(ordner);
  const fs::path leer = ordner / "EMPTY", voll = ordner / "FULL";
  const std::string geraet_leer = einhaengen(ordner / "leer.img", leer, 64, "EMPTY");
  const std::string geraet_voll = einhaengen(ordner / "voll.img", voll, 256 + n / 4, "FULL");
  int rc = 1;
  if (!geraet_leer.empty() && !geraet_voll.empty()) {
    fs::create_directories(leer / "Feature");
    karten_anlegen(voll, n);
    ausfuehren("sync");
    const Zeiten z_leer = messen(leer), z_voll = messen(voll);
    double last[3] = {};
    getloadavg(last, 3);
    std::printf(
        "{\"cards\":%d,\"files_on_full\":%d,\"empty_first_ms\":%.2f,\"empty_again_ms\":%.3f,"
        "\"full_first_ms\":%.2f,\"full_again_ms\":%.3f,\"listed\":[%zu,%zu],\"load\":[%.2f,%.2f,%.2f]}\n",
        n, n * 3, z_leer.erste * 1e3, z_leer.wieder * 1e3, z_voll.erste * 1e3, z_voll.wieder * 1e3, z_leer.platten,
        z_voll.platten, last[0], last[1], last[2]);
    rc = 0;
  }
  for (const auto& [ziel, geraet] : {std::pair{leer, geraet_leer}, std::pair{voll, geraet_voll}}) {
    ausfuehren(fmt::format("umount '{}' 2>/dev/null", ziel.string()));
    if (!geraet.empty()) ausfuehren(fmt::format("losetup -d '{}'", geraet));
  }
  fs::remove_all(ordner);
  return rc;
}
