#include "offload/kopierlauf.h"

#include <thread>

#include "base/kanal.h"
#include "offload/lesemass.h"
#include "offload/vorleser.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// Source blocks in flight between the card's reads, the writers and the
// digest threads (the reads ahead alone may hold `lesetiefe`), one for the
// card thread's own reads, and read-back blocks shared by every check
// thread: 104 MiB at most, whatever the card and however many destinations.
constexpr std::size_t quellbloecke = 8;
constexpr std::size_t rueckbloecke = 4;
static_assert(quellbloecke > lesetiefe);
constexpr std::size_t kanal_plaetze = 64;

// To a writer: a file begins (job and open target), a block of it, or its end.
struct Schreibnachricht {
  enum Art { Beginn, Daten, Ende } art;
  std::shared_ptr<Dateiauftrag> auftrag = {};
  std::unique_ptr<SchreibDatei> datei = {};
  GeteilterBlock block = {};
};

// To a flush thread: a copy begins (the open file, shared with its writer),
// a piece of it up to `bis` is written, or it ends (the file, unless its
// writer failed). A copy that is only re-checked comes as an end alone.
// The flush thread hands the same messages on to the check thread once the
// bytes they name are on the medium, without the file; an end then says
// whether the copy was written and flushed whole (`gesichert`).
struct Pruefnachricht {
  enum Art { Beginn, Stueck, Ende } art;
  std::shared_ptr<Dateiauftrag> auftrag;
  std::shared_ptr<SchreibDatei> datei = {};
  std::uint64_t bis = 0;
  bool gesichert = false;
};

}  // namespace

// One destination: its writer thread, its flush thread and its check thread.
struct Kopierlauf::Ziel {
  Kopierlauf& lauf;
  std::size_t index;
  Kanal<Schreibnachricht> schreiben{kanal_plaetze};
  Kanal<Pruefnachricht> sichern_kanal{kanal_plaetze};
  Kanal<Pruefnachricht> pruefen{kanal_plaetze};
  Hashgruppe rueckwerte;
  std::thread schreiber;
  std::thread sicherer;
  std::thread pruefer;

  Ziel(Kopierlauf& l, std::size_t i, std::span<const Pruefsumme> algorithmen)
      : lauf(l), index(i), rueckwerte(algorithmen) {}

  Kopierfehler fehler(Kopierfehler::Art art, const fsys::path& kopie, std::string grund) const {
    return {art, kopie, index, std::move(grund)};
  }

  void schreiber_laufen() {
    std::shared_ptr<Dateiauftrag> auftrag;
    std::shared_ptr<SchreibDatei> datei;
    std::uint64_t geschrieben = 0, gemeldet = 0;
    while (auto n = schreiben.empfangen()) {
      if (n->art == Schreibnachricht::Beginn && n->auftrag->kopien[index].nur_pruefen) {
        sichern_kanal.senden({Pruefnachricht::Ende, std::move(n->auftrag)});
      } else if (n->art == Schreibnachricht::Beginn) {
        auftrag = std::move(n->auftrag);
        datei = std::move(n->datei);
        geschrieben = gemeldet = 0;
        sichern_kanal.senden({Pruefnachricht::Beginn, auftrag, datei});
      } else if (n->art == Schreibnachricht::Daten) {
        if (!datei) continue;
        // Stopped: the copy stays as far as it got, unflushed, and is not read back.
        if (lauf.halt_.stop_requested()) {
          datei.reset();
          continue;
        }
        auto& kopie = auftrag->kopien[index];
        try {
          if (auto ok = datei->schreiben(n->block->daten()); !ok)
            kopie.schreibfehler = fehler(Kopierfehler::Art::schreiben, auftrag->ziele[index], ok.error().message());
        } catch (...) {
          kopie.schreibfehler = Kopierfehler{.grund = "Writer thread crashed"};
        }
        if (kopie.schreibfehler) {
          auftrag->abgebrochen = true;
          datei.reset();  // closed without a flush once the check thread lets go
          continue;
        }
        geschrieben += n->block->laenge;
        // Whole blocks only: a piece is read back past the cache.
        std::uint64_t bis = geschrieben / block_groesse * block_groesse;
        if (bis - gemeldet >= lauf.stueck_) {
          sichern_kanal.senden({Pruefnachricht::Stueck, auftrag, nullptr, bis});
          gemeldet = bis;
        }
      } else if (auftrag) {
        if (lauf.halt_.stop_requested()) datei.reset();
        // The tail goes to the medium while the copy waits for its flush.
        if (datei) datei->anstossen();
        sichern_kanal.senden({Pruefnachricht::Ende, std::move(auftrag), std::move(datei)});
        auftrag.reset();
        datei.reset();
      }
    }
  }

  // Each piece of a large copy is flushed and dropped from the file cache
  // while its writer goes on, the rest once the copy is complete; the check
  // thread reads each back from the medium meanwhile, so its digests never
  // wait for a flush. Finished copies that arrive together are flushed last
  // first: the flush of the last commits the file system's journal for all
  // of them, so the flushes of the others find nothing left to do.
  void sicherer_laufen() {
    struct Offen {
      std::shared_ptr<Dateiauftrag> auftrag;
      std::shared_ptr<SchreibDatei> datei;
      std::uint64_t gesichert = 0;  // bytes flushed and dropped from the cache
    };
    std::optional<Offen> offen;
    while (auto erste = sichern_kanal.empfangen()) {
      std::vector<Pruefnachricht> stapel;
      stapel.push_back(std::move(*erste));
      while (auto weitere = sichern_kanal.versuchen()) stapel.push_back(std::move(*weitere));
      for (std::size_t k = stapel.size(); k-- > 0;) {
        auto& n = stapel[k];
        if (n.art != Pruefnachricht::Ende || !n.datei || lauf.halt_.stop_requested()) continue;
        sichern(*n.auftrag, [&] { return n.datei->abschliessen(); });
        n.gesichert = true;
      }
      for (std::size_t k = 0; k < stapel.size(); ++k) {
        auto& n = stapel[k];
        if (n.art == Pruefnachricht::Beginn) {
          offen.emplace(Offen{n.auftrag, std::move(n.datei)});
          pruefen.senden({Pruefnachricht::Beginn, std::move(n.auftrag)});
          continue;
        }
        if (!offen || offen->auftrag != n.auftrag) offen.emplace(Offen{n.auftrag});
        auto& a = *n.auftrag;
        if (n.art == Pruefnachricht::Stueck) {
          // A copy whose end came with it was flushed whole already.
          bool ganz = std::any_of(stapel.begin() + k, stapel.end(), [&](const Pruefnachricht& m) {
            return m.art == Pruefnachricht::Ende && m.auftrag == n.auftrag && m.gesichert;
          });
          if (!offen->datei) continue;
          if (!ganz && !a.abgebrochen && !lauf.aus())
            sichern(a, [&] { return offen->datei->bereich_sichern(offen->gesichert, n.bis - offen->gesichert); });
          offen->gesichert = n.bis;
          if (!a.abgebrochen && !lauf.aus()) pruefen.senden({Pruefnachricht::Stueck, std::move(n.auftrag), nullptr, n.bis});
          continue;
        }
        const bool kopiert = !a.kopien[index].nur_pruefen && n.gesichert;
        offen.reset();  // a copy whose writer failed closes here, unflushed
        pruefen.senden({Pruefnachricht::Ende, std::move(n.auftrag), nullptr, 0, kopiert});
      }
    }
  }

  // The read-back of the copy the check thread is on.
  struct Rueck {
    std::shared_ptr<Dateiauftrag> auftrag;
    std::unique_ptr<LeseDatei> lesen;
    std::uint64_t gelesen = 0;
    std::optional<std::string> fehler;  // nothing more is read
    bool vom_medium = false;  // set from the file once it is open
  };

  // Reads each copy back as its flush thread hands it on: a piece at a time
  // while it is written, the rest once it is complete and flushed.
  void pruefer_laufen() {
    std::optional<Rueck> rueck;
    while (auto n = pruefen.empfangen()) {
      if (n->art == Pruefnachricht::Beginn) {
        rueck.emplace(Rueck{std::move(n->auftrag)});
        continue;
      }
      if (!rueck || rueck->auftrag != n->auftrag) rueck.emplace(Rueck{n->auftrag});
      auto& a = *n->auftrag;
      if (n->art == Pruefnachricht::Stueck) {
        if (!a.abgebrochen && !lauf.aus()) zuruecklesen(*rueck, n->bis);
        continue;
      }
      const bool pruefen = (a.kopien[index].nur_pruefen || n->gesichert) && !a.abgebrochen && !lauf.aus();
      if (pruefen) zuruecklesen(*rueck, std::nullopt);
      abschliessen(std::move(*rueck), pruefen);
      rueck.reset();
    }
  }

  // Runs a flush of the copy of `a`; a failure is that copy's and stops the file.
  template <typename F>
  void sichern(Dateiauftrag& a, F flush) {
    auto& kopie = a.kopien[index];
    try {
      if (auto ok = flush(); !ok) kopie.schreibfehler = fehler(Kopierfehler::Art::sichern, a.ziele[index], ok.error().message());
    } catch (...) {
      kopie.schreibfehler = Kopierfehler{.grund = "Writer thread crashed"};
    }
    if (kopie.schreibfehler) a.abgebrochen = true;
  }

  // Reads the copy as it lies on its medium, past the file cache, up to
  // `bis` bytes or to its end.
  void zuruecklesen(Rueck& r, std::optional<std::uint64_t> bis) {
    if (r.fehler) return;
    try {
      if (!r.lesen) {
        auto datei = lauf.fs_.direkt_oeffnen(r.auftrag->ziele[index]);
        if (!datei) {
          r.fehler = datei.error().message();
          return;
        }
        r.lesen = std::move(*datei);
        r.vom_medium = r.lesen->vom_medium();
      }
      // What was flushed up to here is read from the medium, not from a cache
      // in between (on FUSE the device's, dropped again for every piece); a
      // copy left by an earlier run is written through first.
      if (!r.lesen->zum_medium(r.auftrag->kopien[index].nur_pruefen)) r.vom_medium = false;
      std::optional<Lesemass> mass;
      if (!bis) {
        auto groesse = r.lesen->groesse();
        std::uint64_t g = groesse ? *groesse : 0;
        mass.emplace(g - std::min(g, r.gelesen));
      }
      while (!bis || r.gelesen < *bis) {
        if (lauf.halt_.stop_requested()) {
          r.fehler = "the read-back was stopped";
          return;
        }
        auto block = lauf.rueckvorrat_->nehmen();
        std::size_t laenge = bis ? static_cast<std::size_t>(std::min<std::uint64_t>(block_groesse, *bis - r.gelesen))
                                 : mass->naechste();
        auto n = r.lesen->lesen({block->speicher, laenge});
        if (!n) {
          r.fehler = n.error().message();
          return;
        }
        if (*n == 0) break;
        if (mass) mass->gelesen(*n);
        r.gelesen += *n;
        block->laenge = *n;
        rueckwerte.fuettern(block);
        lauf.rueckgelesen_.fetch_add(*n, std::memory_order_relaxed);
      }
    } catch (...) {
      r.fehler = "verify thread crashed";
    }
  }

  // Ends the read-back of `r` (also one cut short) without waiting for its
  // digests, so the next copy is read back while they are computed: once
  // they are in, on a digest thread, the copy's result is set (with
  // `ergebnis`) and its part of the job is done.
  void abschliessen(Rueck r, bool ergebnis) {
    r.lesen.reset();
    rueckwerte.abschliessen([this, auftrag = std::move(r.auftrag), fehler = std::move(r.fehler),
                             vom_medium = r.vom_medium, ergebnis](std::optional<Pruefergebnis> e) {
      if (ergebnis) {
        auto& rueck = auftrag->kopien[index].rueck;
        try {
          if (fehler) rueck = std::unexpected(*fehler);
          else if (!e) rueck = std::unexpected(std::string("verify thread crashed"));
          else {
            e->vom_medium = vom_medium;
            rueck = std::move(*e);
          }
        } catch (...) {
          rueck.reset();  // harvested as a crashed check
        }
      }
      lauf.teil_fertig(*auftrag);
    });
  }
};

std::expected<Kopierergebnis, Kopierfehler> kopie_ergebnis(const Dateiauftrag& a) {
  if (a.einrichtfehler) return std::unexpected(*a.einrichtfehler);
  for (const auto& k : a.kopien)
    if (k.schreibfehler) return std::unexpected(*k.schreibfehler);
  if (a.lesefehler) return std::unexpected(*a.lesefehler);
  if (!a.werte) return std::unexpected(Kopierfehler{.grund = "Checksum thread crashed"});
  return Kopierergebnis{a.werte->xxh3, a.werte->pruefwerte, a.werte->bytes};
}

Kopierlauf::Kopierlauf(std::size_t ziele, std::span<const Pruefsumme> algorithmen, Dateisystem& fs,
                       std::uint64_t stueck, std::stop_token halt)
    : fs_(fs),
      stueck_(std::max<std::uint64_t>(block_groesse, stueck / block_groesse * block_groesse)),
      halt_(std::move(halt)),
      quellvorrat_(Blockvorrat::anlegen(quellbloecke)),
      ersatzvorrat_(Blockvorrat::anlegen(1)),
      rueckvorrat_(Blockvorrat::anlegen(rueckbloecke)),
      quellwerte_(std::make_unique<Hashgruppe>(algorithmen)) {
  try {
    for (std::size_t i = 0; i < ziele; ++i) {
      auto& z = *ziele_.emplace_back(std::make_unique<Ziel>(*this, i, algorithmen));
      z.schreiber = std::thread([&z] { z.schreiber_laufen(); });
      z.sicherer = std::thread([&z] { z.sicherer_laufen(); });
      z.pruefer = std::thread([&z] { z.pruefer_laufen(); });
    }
    vorleser_ = std::make_unique<Vorleser>(fs_, quellvorrat_, ersatzvorrat_);
  } catch (...) {
    for (auto& z : ziele_) {
      z->schreiben.schliessen();
      z->sichern_kanal.schliessen();
      z->pruefen.schliessen();
      if (z->schreiber.joinable()) z->schreiber.join();
      if (z->sicherer.joinable()) z->sicherer.join();
      if (z->pruefer.joinable()) z->pruefer.join();
    }
    throw;
  }
}

Kopierlauf::~Kopierlauf() {
  // Reads ahead are dropped; copies still in flight are flushed and closed
  // and their read-back is skipped.
  vorleser_.reset();
  ende_ = true;
  quellwerte_.reset();  // its last results still reach their jobs
  for (auto& z : ziele_) z->schreiben.schliessen();
  for (auto& z : ziele_) z->schreiber.join();
  for (auto& z : ziele_) z->sichern_kanal.schliessen();
  for (auto& z : ziele_) z->sicherer.join();
  for (auto& z : ziele_) z->pruefen.schliessen();
  for (auto& z : ziele_) z->pruefer.join();
  // The read-backs' last digests still reach their jobs, while the run lives.
  ziele_.clear();
}

void Kopierlauf::vormerken(const fsys::path& quelle, std::uint64_t groesse) { vorleser_->vormerken(quelle, groesse); }

void Kopierlauf::teil_fertig(Dateiauftrag& auftrag) {
  std::lock_guard lock(mutex_);
  if (--auftrag.offen == 0) {
    auftrag.fertig = true;
    fertig_geworden_.notify_all();
  }
}

bool Kopierlauf::fertig(const Dateiauftrag& auftrag) {
  std::lock_guard lock(mutex_);
  return auftrag.fertig;
}

void Kopierlauf::abwarten(const Dateiauftrag& auftrag, const std::function<void()>& melden) {
  std::unique_lock lock(mutex_);
  while (!auftrag.fertig) {
    lock.unlock();
    melden();
    lock.lock();
    fertig_geworden_.wait_for(lock, std::chrono::milliseconds(200), [&] { return auftrag.fertig; });
  }
}

void Kopierlauf::quelle_lesen(const std::shared_ptr<Dateiauftrag>& a, std::size_t schreiber, std::uint64_t& erledigt,
                              const std::function<void()>& melden) {
  Vorleser::Geoeffnet geoeffnet;
  try {
    if (!a->abgebrochen) {
      // Read past the file cache: a card is read once, and a large one would
      // only push everything else out of memory.
      auto oeffnen = [this, &a] { return fs_.direkt_oeffnen(a->quelle); };
      auto ok = vorleser_->lesen(a->quelle, oeffnen, [&](std::shared_ptr<Block> block) {
        GeteilterBlock geteilt = std::move(block);
        for (std::size_t i = 0; i < schreiber; ++i)
          if (!a->kopien[i].nur_pruefen)
            ziele_[i]->schreiben.senden({Schreibnachricht::Daten, nullptr, nullptr, geteilt});
        quellwerte_->fuettern(geteilt);
        a->fingerabdruck.fuettern(geteilt->daten());
        a->gelesen += geteilt->laenge;
        erledigt += geteilt->laenge;
        melden();
        return !a->abgebrochen && !halt_.stop_requested();
      }, geoeffnet);
      if (!ok) a->lesefehler = Kopierfehler{Kopierfehler::Art::quelle, a->quelle, 0, ok.error().message()};
    }
    // Stopped: the copies are not read back.
    if (halt_.stop_requested()) a->abgebrochen = true;
  } catch (const std::bad_alloc&) {
    a->lesefehler = Kopierfehler{Kopierfehler::Art::quelle, a->quelle, 0, "not enough memory for the copy"};
  }
  if (a->lesefehler) a->abgebrochen = true;
  a->beim_oeffnen = geoeffnet.status;
  a->uneins = geoeffnet.uneins;
  // Looked at while the file read is still open, so its number still names it.
  if (auto st = fs_.ziel_status(a->quelle)) a->pfad_danach = *st;
  geoeffnet.datei.reset();
  quellwerte_->abschliessen([this, a](std::optional<Pruefergebnis> e) {
    a->werte = std::move(e);
    teil_fertig(*a);
  });
}

std::shared_ptr<Dateiauftrag> Kopierlauf::kopieren(const std::vector<fsys::path>& ziele, bool fortsetzen,
                                                   const fsys::path& quelle, std::uint64_t& erledigt,
                                                   const std::function<void()>& melden,
                                                   const std::vector<bool>& vorhanden) {
  auto a = std::make_shared<Dateiauftrag>();
  a->ziele = ziele;
  a->quelle = quelle;
  a->kopien.resize(ziele.size());
  for (std::size_t i = 0; i < ziele.size() && i < vorhanden.size(); ++i) a->kopien[i].nur_pruefen = vorhanden[i];

  // Every target is created (or truncated) before the source is read;
  // `dabei` destinations take part, all but those after a setup error.
  std::vector<std::unique_ptr<SchreibDatei>> dateien(ziele.size());
  std::size_t dabei = 0;
  for (; dabei < ziele.size(); ++dabei) {
    const auto& ziel = ziele[dabei];
    if (a->kopien[dabei].nur_pruefen) continue;
    if (auto ok = fs_.ordner_anlegen(ziel.parent_path()); !ok) {
      a->einrichtfehler = Kopierfehler{Kopierfehler::Art::ordner, ziel, dabei, ok.error().message()};
      break;
    }
    auto datei = fs_.schreiben_oeffnen(ziel, fortsetzen ? Anlegen::Kuerzen : Anlegen::Exklusiv);
    if (!datei) {
      a->einrichtfehler = Kopierfehler{Kopierfehler::Art::oeffnen, ziel, dabei, datei.error().message()};
      break;
    }
    dateien[dabei] = std::move(*datei);
  }
  const bool lesen = !a->einrichtfehler;
  if (!lesen) {
    vorleser_->auslassen(a->quelle);
    a->abgebrochen = true;
  }
  {
    std::lock_guard lock(mutex_);
    a->offen = dabei + (lesen ? 1 : 0);
    a->fertig = a->offen == 0;
  }
  // Targets opened before a setup error get no bytes: they are flushed and
  // closed empty, as they were created. Existing copies are read back while
  // the source is read.
  for (std::size_t i = 0; i < dabei; ++i)
    ziele_[i]->schreiben.senden({Schreibnachricht::Beginn, a, std::move(dateien[i])});
  if (lesen) quelle_lesen(a, dabei, erledigt, melden);
  for (std::size_t i = 0; i < dabei; ++i)
    if (!a->kopien[i].nur_pruefen) ziele_[i]->schreiben.senden({Schreibnachricht::Ende});
  return a;
}

std::shared_ptr<Dateiauftrag> Kopierlauf::nachpruefen(const std::vector<fsys::path>& ziele, const fsys::path& quelle,
                                                      std::uint64_t& erledigt, const std::function<void()>& melden,
                                                      const std::vector<bool>& pruefen) {
  auto a = std::make_shared<Dateiauftrag>();
  a->ziele = ziele;
  a->quelle = quelle;
  a->nur_pruefen = true;
  a->kopien.resize(ziele.size());
  for (auto& k : a->kopien) k.nur_pruefen = true;
  auto dabei = [&pruefen](std::size_t i) { return pruefen.empty() || (i < pruefen.size() && pruefen[i]); };
  std::size_t offen = 1;
  for (std::size_t i = 0; i < ziele.size(); ++i)
    if (dabei(i)) ++offen;
  {
    std::lock_guard lock(mutex_);
    a->offen = offen;
  }
  // The writers hand the job on to their check threads at once, so the
  // copies are read back while the source is.
  for (std::size_t i = 0; i < ziele.size(); ++i)
    if (dabei(i)) ziele_[i]->schreiben.senden({Schreibnachricht::Beginn, a});
  quelle_lesen(a, 0, erledigt, melden);
  return a;
}

}  // namespace ovrel
