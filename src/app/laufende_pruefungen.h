// The drive checks that run and the card folders each has yet to give its
// word on: a card whose earlier copies lie there waits for that word before
// it is called saved (app/kartenfluss/karte_identifizieren.cpp), so it is
// never "Already saved" while a check is about to find its copy changed.
//
// A check begins with the folder it was asked to check; every card folder
// at or below it is open until the check has spoken on it (its finding, or
// every file unchanged, is in the card log by then) or the check ends.
// A card decided by the card log as it read it listens from before that read
// (`zuhoeren`): a check that spoke on one of its folders since may have
// written a finding it didn't read, and the card is decided again.
// Folders are compared as normal paths. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace ovrel {

class LaufendePruefungen {
 public:
  // One check, held by its job: `gesprochen` for each card folder it gave
  // its word on; its folders are no longer open once it ended or is let go of.
  class Pruefung {
   public:
    ~Pruefung();
    Pruefung(const Pruefung&) = delete;
    Pruefung& operator=(const Pruefung&) = delete;
    void gesprochen(const std::filesystem::path& ordner);
    // The check ended: none of its folders is open any more.
    void beenden();

   private:
    friend class LaufendePruefungen;
    Pruefung(LaufendePruefungen& alle, std::uint64_t nummer) : alle_(alle), nummer_(nummer) {}
    LaufendePruefungen& alle_;
    std::uint64_t nummer_;
  };

  // Hears every word a check gives (and every check's end, for all the
  // folders at or below its own) while it is held. Thread-safe.
  class Ohr {
   public:
    ~Ohr();
    Ohr(const Ohr&) = delete;
    Ohr& operator=(const Ohr&) = delete;
    // Whether a check spoke on one of `ordner`, on a folder above it or
    // below it, or ended holding one, since it began listening or last forgot.
    bool gehoert(const std::vector<std::filesystem::path>& ordner) const;
    // Forgets what it heard: it listens anew from now.
    void vergessen();

   private:
    friend class LaufendePruefungen;
    Ohr(const LaufendePruefungen& alle, std::uint64_t nummer) : alle_(alle), nummer_(nummer) {}
    const LaufendePruefungen& alle_;
    std::uint64_t nummer_;
  };

  // A check of `wurzel` begins. The registry outlives the check it hands out.
  std::shared_ptr<Pruefung> beginnen(const std::filesystem::path& wurzel);

  // The first of `ordner` a running check has yet to give its word on.
  std::optional<std::filesystem::path> offen(const std::vector<std::filesystem::path>& ordner) const;

  // Listens from now on. The registry outlives the ear it hands out.
  std::shared_ptr<Ohr> zuhoeren() const;

  // Waits until none of `ordner` is open, `halt` asks to stop, or
  // `hoechstens` passed; the first still open then.
  std::optional<std::filesystem::path> abwarten(const std::vector<std::filesystem::path>& ordner,
                                                std::stop_token halt, std::chrono::milliseconds hoechstens) const;

 private:
  struct Lauf {
    std::filesystem::path wurzel;
    std::set<std::filesystem::path> gesprochen;
  };
  void geaendert();
  // Every ear hears `ordner`; with the lock held.
  void hoeren_gesperrt(const std::filesystem::path& ordner);
  std::optional<std::filesystem::path> offen_gesperrt(const std::vector<std::filesystem::path>& ordner) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable_any wechsel_;
  std::map<std::uint64_t, Lauf> laeufe_;
  std::uint64_t letzte_ = 0;
  // What each ear heard, by its number.
  mutable std::map<std::uint64_t, std::vector<std::filesystem::path>> ohren_;
  mutable std::uint64_t letztes_ohr_ = 0;
};

}  // namespace ovrel
