#include "offload/kopierlauf.h"

#include <future>
#include <thread>

#include "base/kanal.h"
#include "base/pfad_text.h"
#include "offload/lesemass.h"
#include "offload/tiefes_lesen.h"

namespace ovrel {
namespace {

namespace fsys = std::filesystem;

// Source blocks in flight between the card's reads, the writers and the
// digest threads (the reads of a large file alone may hold `lesetiefe`), and
// read-back blocks shared by every check thread: 96 MiB at most, whatever
// the card and however many destinations.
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

struct Pruefauftrag {
  std::shared_ptr<Dateiauftrag> auftrag;
  std::unique_ptr<SchreibDatei> datei;
};

}  // namespace

// One destination: its writer thread and its check thread.
struct Kopierlauf::Ziel {
  Kopierlauf& lauf;
  std::size_t index;
  Kanal<Schreibnachricht> schreiben{kanal_plaetze};
  Kanal<Pruefauftrag> pruefen{kanal_plaetze};
  Hashgruppe rueckwerte;
  std::thread schreiber;
  std::thread pruefer;

  Ziel(Kopierlauf& l, std::size_t i, std::span<const Pruefsumme> algorithmen)
      : lauf(l), index(i), rueckwerte(algorithmen) {}

  void schreiber_laufen() {
    std::shared_ptr<Dateiauftrag> auftrag;
    std::unique_ptr<SchreibDatei> datei;
    while (auto n = schreiben.empfangen()) {
      if (n->art == Schreibnachricht::Beginn && n->auftrag->nur_pruefen) {
        pruefen.senden(Pruefauftrag{std::move(n->auftrag), nullptr});
      } else if (n->art == Schreibnachricht::Beginn) {
        auftrag = std::move(n->auftrag);
        datei = std::move(n->datei);
      } else if (n->art == Schreibnachricht::Daten) {
        if (!datei) continue;
        auto& kopie = auftrag->kopien[index];
        try {
          if (auto ok = datei->schreiben(n->block->daten()); !ok)
            kopie.schreibfehler = pfad_fehler(auftrag->ziele[index], ok.error());
        } catch (...) {
          kopie.schreibfehler = "Writer thread crashed";
        }
        if (kopie.schreibfehler) {
          auftrag->abgebrochen = true;
          datei.reset();  // closed without a flush
        }
      } else {
        if (datei) {
          pruefen.senden(Pruefauftrag{auftrag, std::move(datei)});
        } else if (auftrag) {
          lauf.teil_fertig(*auftrag);
        }
        auftrag.reset();
      }
    }
  }

  // Flushes a batch of finished copies last first: the flush of the last
  // commits the file system's journal for all of them, so the flushes of the
  // others find nothing left to do. Then reads each back in order. A copy
  // that is only re-checked comes without a file and needs no flush.
  void pruefer_laufen() {
    while (auto erster = pruefen.empfangen()) {
      std::vector<Pruefauftrag> stapel;
      stapel.push_back(std::move(*erster));
      while (auto weiterer = pruefen.versuchen()) stapel.push_back(std::move(*weiterer));
      for (std::size_t k = stapel.size(); k-- > 0;) {
        auto& [auftrag, datei] = stapel[k];
        if (!datei) continue;
        auto& kopie = auftrag->kopien[index];
        try {
          if (auto ok = datei->abschliessen(); !ok)
            kopie.schreibfehler = pfad_fehler(auftrag->ziele[index], ok.error());
        } catch (...) {
          kopie.schreibfehler = "Writer thread crashed";
        }
        datei.reset();
        if (kopie.schreibfehler) auftrag->abgebrochen = true;
      }
      for (auto& [auftrag, datei] : stapel) {
        if (!auftrag->abgebrochen && !lauf.ende_) auftrag->kopien[index].rueck = zuruecklesen(auftrag->ziele[index]);
        lauf.teil_fertig(*auftrag);
      }
    }
  }

  // The copy as it lies on its medium, past the file cache.
  std::expected<Pruefergebnis, std::string> zuruecklesen(const fsys::path& pfad) {
    std::optional<std::string> fehler;
    bool vom_medium = true;
    try {
      auto datei = lauf.fs_.direkt_oeffnen(pfad);
      if (!datei) {
        fehler = datei.error().message();
      } else {
        vom_medium = (*datei)->vom_medium();
        auto groesse = (*datei)->groesse();
        Lesemass mass(groesse ? *groesse : 0);
        for (;;) {
          auto block = lauf.rueckvorrat_->nehmen();
          auto n = (*datei)->lesen({block->speicher, mass.naechste()});
          if (!n) {
            fehler = n.error().message();
            break;
          }
          if (*n == 0) break;
          mass.gelesen(*n);
          block->laenge = *n;
          rueckwerte.fuettern(block);
          lauf.rueckgelesen_.fetch_add(*n, std::memory_order_relaxed);
        }
      }
    } catch (...) {
      fehler = "verify thread crashed";
    }
    std::promise<std::optional<Pruefergebnis>> versprochen;
    auto werte = versprochen.get_future();
    rueckwerte.abschliessen([&versprochen](std::optional<Pruefergebnis> e) { versprochen.set_value(std::move(e)); });
    auto e = werte.get();
    if (fehler) return std::unexpected(*fehler);
    if (!e) return std::unexpected(std::string("verify thread crashed"));
    e->vom_medium = vom_medium;
    return std::move(*e);
  }
};

std::expected<Kopierergebnis, std::string> kopie_ergebnis(const Dateiauftrag& a) {
  if (a.einrichtfehler) return std::unexpected(*a.einrichtfehler);
  for (const auto& k : a.kopien)
    if (k.schreibfehler) return std::unexpected(*k.schreibfehler);
  if (a.lesefehler) return std::unexpected(*a.lesefehler);
  if (!a.werte) return std::unexpected(std::string("Checksum thread crashed"));
  return Kopierergebnis{a.werte->xxh3, a.werte->pruefwerte, a.werte->bytes};
}

Kopierlauf::Kopierlauf(std::size_t ziele, std::span<const Pruefsumme> algorithmen, Dateisystem& fs)
    : fs_(fs),
      quellvorrat_(Blockvorrat::anlegen(quellbloecke)),
      rueckvorrat_(Blockvorrat::anlegen(rueckbloecke)),
      quellwerte_(std::make_unique<Hashgruppe>(algorithmen)) {
  try {
    for (std::size_t i = 0; i < ziele; ++i) {
      auto& z = *ziele_.emplace_back(std::make_unique<Ziel>(*this, i, algorithmen));
      z.schreiber = std::thread([&z] { z.schreiber_laufen(); });
      z.pruefer = std::thread([&z] { z.pruefer_laufen(); });
    }
  } catch (...) {
    for (auto& z : ziele_) {
      z->schreiben.schliessen();
      z->pruefen.schliessen();
      if (z->schreiber.joinable()) z->schreiber.join();
      if (z->pruefer.joinable()) z->pruefer.join();
    }
    throw;
  }
}

Kopierlauf::~Kopierlauf() {
  // Copies still in flight are flushed and closed; their read-back is skipped.
  ende_ = true;
  quellwerte_.reset();  // its last results still reach their jobs
  for (auto& z : ziele_) z->schreiben.schliessen();
  for (auto& z : ziele_) z->schreiber.join();
  for (auto& z : ziele_) z->pruefen.schliessen();
  for (auto& z : ziele_) z->pruefer.join();
}

void Kopierlauf::teil_fertig(Dateiauftrag& auftrag) {
  std::lock_guard lock(mutex_);
  if (--auftrag.offen == 0) {
    auftrag.fertig = true;
    fertig_geworden_.notify_all();
  }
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

std::unique_ptr<LeseDatei> Kopierlauf::quelle_oeffnen(Dateiauftrag& a) {
  if (a.einrichtfehler) return nullptr;
  // Read past the file cache: a card is read once, and a large one would
  // only push everything else out of memory.
  auto datei = fs_.direkt_oeffnen(a.quelle);
  if (datei) return std::move(*datei);
  a.einrichtfehler = pfad_fehler(a.quelle, datei.error());
  return nullptr;
}

void Kopierlauf::quelle_lesen(const std::shared_ptr<Dateiauftrag>& a, std::unique_ptr<LeseDatei> quelldatei,
                              std::size_t schreiber, std::uint64_t& erledigt, const std::function<void()>& melden) {
  try {
    if (!a->abgebrochen) {
      auto ok = tief_lesen(fs_, a->quelle, *quelldatei, *quellvorrat_, lesetiefe, [&](std::shared_ptr<Block> block) {
        GeteilterBlock geteilt = std::move(block);
        for (std::size_t i = 0; i < schreiber; ++i)
          ziele_[i]->schreiben.senden({Schreibnachricht::Daten, nullptr, nullptr, geteilt});
        quellwerte_->fuettern(geteilt);
        a->gelesen += geteilt->laenge;
        erledigt += geteilt->laenge;
        melden();
        return !a->abgebrochen;
      });
      if (!ok) a->lesefehler = pfad_fehler(a->quelle, ok.error());
    }
  } catch (const std::bad_alloc&) {
    a->lesefehler = pfad_fehler(a->quelle, "not enough memory for the copy");
  }
  if (a->lesefehler) a->abgebrochen = true;
  quelldatei.reset();
  quellwerte_->abschliessen([this, a](std::optional<Pruefergebnis> e) {
    a->werte = std::move(e);
    teil_fertig(*a);
  });
}

std::shared_ptr<Dateiauftrag> Kopierlauf::kopieren(const std::vector<fsys::path>& ziele, bool fortsetzen,
                                                   const fsys::path& quelle, std::uint64_t& erledigt,
                                                   const std::function<void()>& melden) {
  auto a = std::make_shared<Dateiauftrag>();
  a->ziele = ziele;
  a->quelle = quelle;
  a->kopien.resize(ziele.size());

  // Every target is created (or truncated) before the source is opened.
  std::vector<std::unique_ptr<SchreibDatei>> dateien;
  for (const auto& ziel : ziele) {
    if (auto ok = fs_.ordner_anlegen(ziel.parent_path()); !ok) {
      a->einrichtfehler = pfad_fehler(ziel, ok.error());
      break;
    }
    auto datei = fs_.schreiben_oeffnen(ziel, fortsetzen ? Anlegen::Kuerzen : Anlegen::Exklusiv);
    if (!datei) {
      a->einrichtfehler = pfad_fehler(ziel, datei.error());
      break;
    }
    dateien.push_back(std::move(*datei));
  }
  auto quelldatei = quelle_oeffnen(*a);
  if (a->einrichtfehler) a->abgebrochen = true;
  {
    std::lock_guard lock(mutex_);
    a->offen = dateien.size() + (quelldatei ? 1 : 0);
    a->fertig = a->offen == 0;
  }
  // Targets opened before a setup error get no bytes: they are flushed and
  // closed empty, as they were created.
  const std::size_t schreiber = dateien.size();
  for (std::size_t i = 0; i < schreiber; ++i) ziele_[i]->schreiben.senden({Schreibnachricht::Beginn, a, std::move(dateien[i])});
  if (quelldatei) quelle_lesen(a, std::move(quelldatei), schreiber, erledigt, melden);
  for (std::size_t i = 0; i < schreiber; ++i) ziele_[i]->schreiben.senden({Schreibnachricht::Ende});
  return a;
}

std::shared_ptr<Dateiauftrag> Kopierlauf::nachpruefen(const std::vector<fsys::path>& ziele, const fsys::path& quelle,
                                                      std::uint64_t& erledigt, const std::function<void()>& melden) {
  auto a = std::make_shared<Dateiauftrag>();
  a->ziele = ziele;
  a->quelle = quelle;
  a->nur_pruefen = true;
  a->kopien.resize(ziele.size());
  auto quelldatei = quelle_oeffnen(*a);
  if (!quelldatei) {
    a->abgebrochen = true;
    std::lock_guard lock(mutex_);
    a->fertig = true;
    return a;
  }
  {
    std::lock_guard lock(mutex_);
    a->offen = ziele.size() + 1;
  }
  // The writers hand the job on to their check threads at once, so the
  // copies are read back while the source is.
  for (std::size_t i = 0; i < ziele.size(); ++i) ziele_[i]->schreiben.senden({Schreibnachricht::Beginn, a});
  quelle_lesen(a, std::move(quelldatei), 0, erledigt, melden);
  return a;
}

}  // namespace ovrel
