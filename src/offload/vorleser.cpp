#include "offload/vorleser.h"

#include <algorithm>
#include <cstdlib>

#include "offload/ausgerichteter_puffer.h"
#include "offload/lesemass.h"

namespace ovrel {

struct Vorleser::Anfrage {
  std::uint64_t datei_nr = 0;
  std::filesystem::path pfad;
  std::uint64_t offset = 0;
  std::size_t laenge = 0;
  bool letzter = false;  // the request that finds the file's end
  // Set by the reading thread, under the mutex.
  std::shared_ptr<Block> block;
  bool fertig = false;
  bool verworfen = false;
  std::expected<std::size_t, std::error_code> ergebnis = 0;
  bool laenger = false;  // more bytes lie behind the size the file was put on with
  std::optional<Dateistatus> status;  // of the handle it was read with, as that was opened
  std::unique_ptr<LeseDatei> datei;   // that handle, handed on with the file's last request
};

struct Vorleser::Datei {
  std::filesystem::path pfad;
  std::uint64_t nr = 0;
  std::uint64_t groesse = 0;
  std::size_t anzahl = 1;   // requests
  std::size_t geplant = 0;  // of them handed to a thread
  bool verworfen = false;
  std::deque<std::shared_ptr<Anfrage>> anfragen;  // planned, not yet taken by the caller
};

Vorleser::Vorleser(Dateisystem& fs, std::shared_ptr<Blockvorrat> vorrat, std::shared_ptr<Blockvorrat> ersatz,
                   std::size_t tiefe)
    : fs_(fs), vorrat_(std::move(vorrat)), ersatz_(std::move(ersatz)) {
  try {
    for (std::size_t i = 0; i < tiefe; ++i) threads_.emplace_back([this] { arbeiten(); });
  } catch (...) {
    {
      std::lock_guard lock(mutex_);
      ende_ = true;
    }
    arbeit_da_.notify_all();
    for (auto& t : threads_) t.join();
    throw;
  }
}

Vorleser::~Vorleser() {
  {
    std::lock_guard lock(mutex_);
    ende_ = true;
    for (auto& d : dateien_) verwerfen(*d);
    dateien_.clear();
  }
  arbeit_da_.notify_all();
  for (auto& t : threads_) t.join();
}

void Vorleser::vormerken(const std::filesystem::path& pfad, std::uint64_t groesse) {
  auto d = std::make_shared<Datei>();
  d->pfad = pfad;
  d->groesse = groesse;
  d->anzahl = groesse == 0 ? 1 : static_cast<std::size_t>((groesse + block_groesse - 1) / block_groesse);
  {
    std::lock_guard lock(mutex_);
    d->nr = ++naechste_nr_;
    dateien_.push_back(std::move(d));
  }
  arbeit_da_.notify_one();
}

void Vorleser::auslassen(const std::filesystem::path& pfad) {
  std::lock_guard lock(mutex_);
  if (dateien_.empty() || dateien_.front()->pfad != pfad) return;
  verwerfen(*dateien_.front());
  dateien_.pop_front();
}

std::shared_ptr<Vorleser::Anfrage> Vorleser::naechste_anfrage() {
  for (auto& d : dateien_) {
    if (d->verworfen || d->geplant == d->anzahl) continue;
    auto a = std::make_shared<Anfrage>();
    a->datei_nr = d->nr;
    a->pfad = d->pfad;
    a->offset = d->geplant * block_groesse;
    // Each request sized to what is left of the file, as a read past the
    // cache that asks for far more than there is costs many times more.
    a->laenge = Lesemass(d->groesse - a->offset).naechste();
    a->letzter = ++d->geplant == d->anzahl;
    d->anfragen.push_back(a);
    return a;
  }
  return nullptr;
}

void Vorleser::verwerfen(Datei& d) {
  d.verworfen = true;
  for (auto& a : d.anfragen) {
    a->verworfen = true;
    if (a->fertig) {
      a->block.reset();
      a->datei.reset();
    }
  }
  d.anfragen.clear();
}

void Vorleser::arbeiten() {
  struct Frei {
    void operator()(std::byte* p) const { std::free(p); }
  };
  // Looks behind a file's expected end, to see whether it grew.
  std::unique_ptr<std::byte, Frei> probe(static_cast<std::byte*>(std::aligned_alloc(direkt_ausrichtung, direkt_ausrichtung)));
  std::uint64_t offene_nr = 0;
  std::unique_ptr<LeseDatei> datei;
  std::optional<Dateistatus> status;
  std::error_code oeffnungsfehler;
  for (;;) {
    std::shared_ptr<Anfrage> a;
    {
      // Buffers go to requests in their order: the one the caller waits for
      // never waits behind later ones.
      std::unique_lock plan(planen_);
      {
        std::unique_lock lock(mutex_);
        arbeit_da_.wait(lock, [&] {
          return ende_ || std::any_of(dateien_.begin(), dateien_.end(), [](const auto& d) {
                   return !d->verworfen && d->geplant < d->anzahl;
                 });
        });
        if (ende_) return;
      }
      std::shared_ptr<Block> block;
      try {
        block = vorrat_->nehmen();
      } catch (...) {
        // No memory for a buffer: the request fails and the caller reads it.
      }
      std::lock_guard lock(mutex_);
      if (ende_) return;
      a = naechste_anfrage();
      if (!a) continue;
      a->block = std::move(block);
    }
    std::expected<std::size_t, std::error_code> ergebnis = std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    bool laenger = false;
    try {
      if (a->datei_nr != offene_nr) {
        datei.reset();
        status.reset();
        offene_nr = a->datei_nr;
        auto d = fs_.direkt_oeffnen(a->pfad);
        if (d) datei = std::move(*d);
        else oeffnungsfehler = d.error();
        if (datei)
          if (auto st = datei->status()) status = *st;
      }
      if (!datei) {
        ergebnis = std::unexpected(oeffnungsfehler);
      } else if (a->block) {
        if (auto ok = datei->springen(a->offset); !ok) ergebnis = std::unexpected(ok.error());
        else ergebnis = puffer_fuellen(*datei, {a->block->speicher, a->laenge});
        // A last request that came back full hasn't seen the end yet.
        if (ergebnis && a->letzter && *ergebnis == a->laenge && probe) {
          auto mehr = puffer_fuellen(*datei, {probe.get(), direkt_ausrichtung});
          if (!mehr) ergebnis = std::unexpected(mehr.error());
          else laenger = *mehr > 0;
        }
      }
    } catch (...) {
      // A handle that throws: the caller's own read meets the same.
      ergebnis = std::unexpected(std::make_error_code(std::errc::io_error));
      datei.reset();
      status.reset();
      offene_nr = 0;
    }
    {
      std::lock_guard lock(mutex_);
      a->ergebnis = ergebnis;
      a->laenger = laenger;
      a->status = status;
      // The file's last request: its handle goes to the caller, who holds it
      // open while looking at the path once more.
      if (a->letzter && datei && !a->verworfen) {
        a->datei = std::move(datei);
        offene_nr = 0;
      }
      a->fertig = true;
      if (a->verworfen) a->block.reset();
    }
    gelesen_.notify_all();
  }
}

std::expected<void, std::error_code> der_reihe_nach_lesen(LeseDatei& datei, std::uint64_t offset,
                                                         std::uint64_t rest, Blockvorrat& vorrat,
                                                         const std::function<bool(std::shared_ptr<Block>)>& weiter) {
  if (offset > 0)
    if (auto ok = datei.springen(offset); !ok) return std::unexpected(ok.error());
  Lesemass mass(rest);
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

namespace {

bool gleich_geoeffnet(const Dateistatus& a, const Dateistatus& b) {
  return a.groesse == b.groesse && a.geaendert == b.geaendert && a.status_geaendert == b.status_geaendert;
}

// The last handle's status is kept: it is the one held open.
void festhalten(Vorleser::Geoeffnet& geoeffnet, const std::optional<Dateistatus>& status) {
  if (!status) return;
  if (geoeffnet.status && !gleich_geoeffnet(*geoeffnet.status, *status)) geoeffnet.uneins = true;
  geoeffnet.status = status;
}

}  // namespace

std::expected<void, std::error_code> Vorleser::lesen(const std::filesystem::path& pfad, const Oeffnen& oeffnen,
                                                     const std::function<bool(std::shared_ptr<Block>)>& weiter,
                                                     Geoeffnet& geoeffnet) {
  // The caller's own handle, opened where the threads' reads don't do.
  auto selbst_lesen = [&](std::uint64_t offset, std::uint64_t rest) -> std::expected<void, std::error_code> {
    auto datei = oeffnen();
    if (!datei) return std::unexpected(datei.error());
    if (auto st = (*datei)->status()) festhalten(geoeffnet, *st);
    if (offset == 0 && rest == 0)
      if (auto groesse = (*datei)->groesse()) rest = *groesse;
    geoeffnet.datei = std::move(*datei);
    return der_reihe_nach_lesen(*geoeffnet.datei, offset, rest, *ersatz_, weiter);
  };
  std::shared_ptr<Datei> d;
  {
    std::lock_guard lock(mutex_);
    if (!dateien_.empty() && dateien_.front()->pfad == pfad) {
      d = dateien_.front();
    } else {
      for (auto& x : dateien_) verwerfen(*x);
      dateien_.clear();
    }
  }
  if (!d) return selbst_lesen(0, 0);
  auto fertig = [&] {
    std::lock_guard lock(mutex_);
    verwerfen(*d);
    std::erase(dateien_, d);
  };
  std::uint64_t offset = 0;
  for (;;) {
    std::shared_ptr<Anfrage> a;
    {
      std::unique_lock lock(mutex_);
      gelesen_.wait(lock, [&] { return !d->anfragen.empty() && d->anfragen.front()->fertig; });
      a = std::move(d->anfragen.front());
      d->anfragen.pop_front();
    }
    // The last request may end early only where the file was to end.
    const std::uint64_t rest = d->groesse - std::min(d->groesse, offset);
    bool ganz = a->ergebnis && (a->letzter ? *a->ergebnis >= std::min<std::uint64_t>(rest, a->laenge)
                                           : *a->ergebnis == a->laenge);
    if (!ganz) {
      // Failed or short: the caller's handle repeats it and reads on.
      a.reset();
      fertig();
      return selbst_lesen(offset, rest);
    }
    festhalten(geoeffnet, a->status);
    if (a->datei) geoeffnet.datei = std::move(a->datei);
    const bool letzter = a->letzter, laenger = a->laenger;
    const std::size_t n = *a->ergebnis;
    auto block = std::move(a->block);
    a.reset();
    if (n > 0) {
      block->laenge = n;
      offset += n;
      if (!weiter(std::move(block))) {
        fertig();
        return {};
      }
    }
    if (letzter) {
      fertig();
      // The file grew past the size it was put on with: read on to its end.
      if (laenger) return selbst_lesen(offset, 0);
      return {};
    }
  }
}

}  // namespace ovrel
