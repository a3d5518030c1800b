#include "offload/tiefes_lesen.h"

#include <deque>
#include <future>
#include <vector>

#include "offload/ausgerichteter_puffer.h"
#include "offload/lesemass.h"

namespace ovrel {
namespace {

struct Anfrage {
  std::future<std::expected<std::size_t, std::error_code>> gelesen;
  std::shared_ptr<Block> block;
};

// Reads the whole blocks before the file's last one with up to `tiefe`
// requests in flight; gives how many were handed on, in order, and whether
// `weiter` asked to stop.
std::pair<std::uint64_t, bool> ganze_bloecke_lesen(Dateisystem& fs, const std::filesystem::path& pfad,
                                                   std::uint64_t ganze, Blockvorrat& vorrat, std::size_t tiefe,
                                                   const std::function<bool(std::shared_ptr<Block>)>& weiter) {
  std::vector<std::unique_ptr<LeseDatei>> helfer;
  while (helfer.size() < tiefe) {
    auto d = fs.direkt_oeffnen(pfad);
    if (!d) break;
    helfer.push_back(std::move(*d));
  }
  std::uint64_t geliefert = 0;
  if (helfer.size() < 2) return {geliefert, false};
  // Declared after the handles: leaving early waits here for every read in
  // flight before a handle is closed.
  std::deque<Anfrage> im_flug;
  std::uint64_t naechster = 0;
  while (geliefert < ganze) {
    while (im_flug.size() < helfer.size() && naechster < ganze) {
      auto block = vorrat.nehmen();
      LeseDatei* d = helfer[naechster % helfer.size()].get();
      std::byte* speicher = block->speicher;
      std::uint64_t offset = naechster * block_groesse;
      std::future<std::expected<std::size_t, std::error_code>> f;
      try {
        f = std::async(std::launch::async, [d, speicher, offset]() -> std::expected<std::size_t, std::error_code> {
          if (auto ok = d->springen(offset); !ok) return std::unexpected(ok.error());
          return puffer_fuellen(*d, {speicher, block_groesse});
        });
      } catch (const std::system_error&) {
        break;  // no thread to be had: read on with what is in flight
      }
      im_flug.push_back({std::move(f), std::move(block)});
      ++naechster;
    }
    if (im_flug.empty()) break;
    auto gelesen = im_flug.front().gelesen.get();
    auto block = std::move(im_flug.front().block);
    im_flug.pop_front();
    // A failed or short read is left to the caller's handle, which repeats
    // it in order and reports it as any read.
    if (!gelesen || *gelesen != block_groesse) break;
    block->laenge = block_groesse;
    ++geliefert;
    if (!weiter(std::move(block))) return {geliefert, true};
  }
  return {geliefert, false};
}

}  // namespace

std::expected<void, std::error_code> tief_lesen(Dateisystem& fs, const std::filesystem::path& pfad,
                                                LeseDatei& datei, Blockvorrat& vorrat, std::size_t tiefe,
                                                const std::function<bool(std::shared_ptr<Block>)>& weiter) {
  auto groesse = datei.groesse();
  std::uint64_t erwartet = groesse ? *groesse : 0;
  // Whole blocks before the one that holds the file's last byte.
  std::uint64_t ganze = erwartet > 0 ? (erwartet - 1) / block_groesse : 0;
  std::uint64_t geliefert = 0;
  if (tiefe > 1 && ganze >= 2) {
    auto [n, gestoppt] = ganze_bloecke_lesen(fs, pfad, ganze, vorrat, tiefe, weiter);
    if (gestoppt) return {};
    geliefert = n;
    if (geliefert > 0)
      if (auto ok = datei.springen(geliefert * block_groesse); !ok) return std::unexpected(ok.error());
  }
  Lesemass mass(erwartet - geliefert * block_groesse);
  for (;;) {
    auto block = vorrat.nehmen();
    auto gelesen = puffer_fuellen(datei, {block->speicher, mass.naechste()});
    if (!gelesen) return std::unexpected(gelesen.error());
    if (*gelesen == 0) return {};
    mass.gelesen(*gelesen);
    block->laenge = *gelesen;
    if (!weiter(std::move(block))) return {};
  }
}

}  // namespace ovrel
