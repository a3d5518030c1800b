/*
 * Copies one source file to several targets in a single read. The calling thread reads blocks into
 * pooled, aligned buffers and sends each block, shared by pointer, to one writer thread per target
 * and to one checksum thread over bounded channels. Every target is opened and its thread started
 * before the source is opened, and any setup failure skips the read. Afterwards every channel is
 * closed, every started thread joined and the source closed; then one error is picked by a fixed
 * priority, or the checksum thread's result is returned.
 */
#include "offload/kopier_engine.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "offload/datei_pruefsummen.h"
#include "offload/hasher.h"
#include "offload/lesemass.h"
#include "base/kanal.h"
#include "base/pfad_text.h"

namespace ovrel {
namespace {

// Places in each consumer's channel.
constexpr std::size_t kanal_bloecke = 4;

// Aligned 8 MiB storage for blocks, handed out again once the last holder
// of a block has let go of it. Faulting in fresh memory for every block costs
// more than the copy itself on some machines. Thread-safe.
class Vorrat {
 public:
  // The reserved capacity, at least 16, caps the free list: zurueck frees a block rather than grow
  // the vector, so it never allocates.
  Vorrat() { frei_.reserve(16); }
  ~Vorrat() {
    for (auto* p : frei_) std::free(p);
  }
  // A freed buffer is reused under the lock; otherwise a new one is allocated outside it. A failed
  // aligned_alloc becomes bad_alloc, which the reader loop turns into a read error.
  std::byte* nehmen() {
    {
      std::lock_guard lock(mutex_);
      if (!frei_.empty()) {
        auto* p = frei_.back();
        frei_.pop_back();
        return p;
      }
    }
    auto* p = static_cast<std::byte*>(std::aligned_alloc(direkt_ausrichtung, block_groesse));
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Never allocates, so a block's destructor can't throw.
  void zurueck(std::byte* p) {
    std::lock_guard lock(mutex_);
    if (frei_.size() < frei_.capacity()) frei_.push_back(p);
    else std::free(p);
  }

 private:
  std::mutex mutex_;
  std::vector<std::byte*> frei_;
};

// An immutable run of source bytes shared by every consumer.
struct Block {
  // Each block holds the pool, so the pool lives on while any block is still queued in a channel
  // or held by a consumer, even after the reader's own pointer is gone.
  Block(std::shared_ptr<Vorrat> v) : vorrat(std::move(v)), speicher(vorrat->nehmen()) {}
  ~Block() { vorrat->zurueck(speicher); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  std::shared_ptr<Vorrat> vorrat;
  std::byte* speicher;
  // Valid bytes in speicher; less than a full block at the end of the file.
  std::size_t laenge = 0;
  std::span<const std::byte> daten() const { return {speicher, laenge}; }
};
using GeteilterBlock = std::shared_ptr<const Block>;
using BlockKanal = Kanal<GeteilterBlock>;

// The body of one writer thread.
std::expected<void, std::string> schreiber_thread(BlockKanal& kanal,
                                                  const std::filesystem::path& ziel,
                                                  std::unique_ptr<SchreibDatei> datei) {
  // The writer runs until empfangen gives nothing; on a write error it gives up its channel and
  // drops the file without abschliessen.
  while (auto block = kanal.empfangen()) {
    if (auto ok = datei->schreiben((*block)->daten()); !ok) {
      kanal.aufgeben();
      datei.reset();
      return std::unexpected(pfad_fehler(ziel, ok.error()));
    }
  }
  kanal.aufgeben();
  // The file is finished only after every block was written; its error, with the target's path, is
  // the thread's result.
  if (auto ok = datei->abschliessen(); !ok) return std::unexpected(pfad_fehler(ziel, ok.error()));
  return {};
}

// The body of the checksum thread.
Kopierergebnis pruefsummen_thread(BlockKanal& kanal, std::span<const Pruefsumme> algorithmen) {
  Xxh3Strom xxh3;
  HasherSatz satz = hasher_anlegen(algorithmen);
  Kopierergebnis ergebnis;
  while (auto block = kanal.empfangen()) {
    xxh3.fuettern((*block)->daten());
    hasher_fuettern(satz, (*block)->daten());
    // bytes counts what was hashed, the same blocks every writer got.
    ergebnis.bytes += (*block)->laenge;
  }
  ergebnis.xxh3 = xxh3.wert();
  ergebnis.pruefwerte = hasher_abschliessen(std::move(satz));
  return ergebnis;
}

// A consumer thread with its channel and its result; nothing in the result
// means the thread ended abnormally.
template <typename Ergebnis>
struct Verbraucher {
  BlockKanal kanal{kanal_bloecke};
  // Stays empty when the body threw, which the caller reports as a crashed thread.
  std::optional<Ergebnis> ergebnis;
  std::thread thread;
};

template <typename Ergebnis, typename Rumpf>
std::expected<void, std::string> starten(Verbraucher<Ergebnis>& v, Rumpf rumpf) {
  try {
    // The thread holds v by reference, so each Verbraucher must keep its address until joined;
    // hence the writers sit behind unique_ptr.
    v.thread = std::thread([&v, rumpf = std::move(rumpf)]() mutable {
      try {
        v.ergebnis.emplace(rumpf());
      } catch (...) {
        v.kanal.aufgeben();
      }
    });
    return {};
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("Couldn't start a copy thread: {}", e.what()));
  }
}

// The block is made before the read and is returned even when the read fails; laenge is set only
// on success, and the caller checks gelesen first.
std::shared_ptr<Block> block_lesen(LeseDatei& datei, const std::shared_ptr<Vorrat>& vorrat, std::size_t anfrage,
                                   std::expected<std::size_t, std::error_code>& gelesen) {
  auto block = std::make_shared<Block>(vorrat);
  gelesen = puffer_fuellen(datei, {block->speicher, anfrage});
  if (gelesen) block->laenge = *gelesen;
  return block;
}

}  // namespace

// A single read may return fewer bytes than asked: asking for 8 MiB and getting 5 then 3 fills the
// buffer, while 5 then 0 ends the file at 5.
std::expected<std::size_t, std::error_code> puffer_fuellen(LeseDatei& datei,
                                                           std::span<std::byte> puffer) {
  std::size_t gefuellt = 0;
  while (gefuellt < puffer.size()) {
    auto n = datei.lesen(puffer.subspan(gefuellt));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) break;
    gefuellt += *n;
  }
  return gefuellt;
}

std::expected<Kopierergebnis, std::string> kopier_engine(
    const std::vector<std::filesystem::path>& ziele, bool fortsetzen,
    std::span<const Pruefsumme> algorithmen, const std::filesystem::path& quelle,
    std::uint64_t& erledigt, const Fortschrittsmeldung& fortschritt, std::uint64_t gesamt, Dateisystem& fs) {
  using Schreiber = Verbraucher<std::expected<void, std::string>>;
  std::vector<std::unique_ptr<Schreiber>> schreiber;
  Verbraucher<Kopierergebnis> pruefer;
  std::optional<std::string> einrichtfehler;
  std::optional<std::string> lesefehler;

  // Setup: every target is created (or truncated) before the source is opened.
  for (const auto& ziel : ziele) {
    if (auto ok = fs.ordner_anlegen(ziel.parent_path()); !ok) {
      einrichtfehler = pfad_fehler(ziel, ok.error());
      break;
    }
    // Without fortsetzen an existing target makes the open fail; with it the file is truncated.
    auto datei = fs.schreiben_oeffnen(ziel, fortsetzen ? Anlegen::Kuerzen : Anlegen::Exklusiv);
    if (!datei) {
      einrichtfehler = pfad_fehler(ziel, datei.error());
      break;
    }
    auto& s = *schreiber.emplace_back(std::make_unique<Schreiber>());
    auto gestartet = starten(s, [&s, &ziel, d = std::move(*datei)]() mutable {
      return schreiber_thread(s.kanal, ziel, std::move(d));
    });
    if (!gestartet) {
      // The entry whose thread never started is removed, so the joins and the result loop see only
      // started writers.
      schreiber.pop_back();
      einrichtfehler = gestartet.error();
      break;
    }
  }
  // Guards the join: the checksum thread may never have started.
  bool pruefer_laeuft = false;
  if (!einrichtfehler) {
    auto gestartet = starten(pruefer, [&] { return pruefsummen_thread(pruefer.kanal, algorithmen); });
    if (gestartet) pruefer_laeuft = true;
    else einrichtfehler = gestartet.error();
  }
  std::unique_ptr<LeseDatei> quelldatei;
  if (!einrichtfehler) {
    // Read past the file cache: a card is read once, and a large one would
    // only push everything else out of memory.
    auto datei = fs.direkt_oeffnen(quelle);
    if (datei) quelldatei = std::move(*datei);
    else einrichtfehler = pfad_fehler(quelle, datei.error());
  }

  // Reader loop on this thread.
  if (!einrichtfehler) {
    auto vorrat = std::make_shared<Vorrat>();
    auto groesse = quelldatei->groesse();
    Lesemass mass(groesse ? *groesse : 0);
    try {
      for (;;) {
        std::expected<std::size_t, std::error_code> gelesen;
        std::shared_ptr<const Block> block = block_lesen(*quelldatei, vorrat, mass.naechste(), gelesen);
        if (!gelesen) {
          lesefehler = pfad_fehler(quelle, gelesen.error());
          break;
        }
        if (*gelesen == 0) break;
        mass.gelesen(*gelesen);
        bool alle = true;
        // With && a failed send stops further sends, so consumers after it never see this block;
        // the loop then ends without counting it.
        for (auto& s : schreiber) alle = alle && s->kanal.senden(block);
        alle = alle && pruefer.kanal.senden(block);
        if (!alle) break;
        // Progress counts a block only once every consumer has taken it.
        erledigt += block->laenge;
        fortschritt(erledigt, gesamt);
      }
    } catch (const std::bad_alloc&) {
      lesefehler = pfad_fehler(quelle, "not enough memory for the copy");
    }
  }

  // Every channel is closed before any join, since each consumer runs until its empfangen gives
  // nothing.
  for (auto& s : schreiber) s->kanal.schliessen();
  pruefer.kanal.schliessen();
  for (auto& s : schreiber) s->thread.join();
  if (pruefer_laeuft) pruefer.thread.join();
  quelldatei.reset();

  // Priority: a setup error, then writer errors in target order, then a read error, then a
  // checksum crash. If the source read and one writer both fail, the writer's error is returned.
  if (einrichtfehler) return std::unexpected(*einrichtfehler);
  for (auto& s : schreiber) {
    if (!s->ergebnis) return std::unexpected("Writer thread crashed");
    if (!*s->ergebnis) return std::unexpected(s->ergebnis->error());
  }
  if (lesefehler) return std::unexpected(*lesefehler);
  if (!pruefer.ergebnis) return std::unexpected("Checksum thread crashed");
  return std::move(*pruefer.ergebnis);
}

}  // namespace ovrel
