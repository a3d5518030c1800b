// The drive checks that run and the card folders each has yet to give its
// word on: a card whose earlier copies lie there waits for that word before
// it is called saved (app/kartenfluss/karte_identifizieren.cpp), so it is
// never "Already saved" while a check is about to find its copy changed.
//
// A check begins with the folder it was asked to check; every card folder
// at or below it is open until the check has spoken on it (its finding, or
// every file unchanged, is in the card log by then) or the check ends.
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

  // A check of `wurzel` begins. The registry outlives the check it hands out.
  std::shared_ptr<Pruefung> beginnen(const std::filesystem::path& wurzel);

  // The first of `ordner` a running check has yet to give its word on.
  std::optional<std::filesystem::path> offen(const std::vector<std::filesystem::path>& ordner) const;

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
  std::optional<std::filesystem::path> offen_gesperrt(const std::vector<std::filesystem::path>& ordner) const;

  mutable std::mutex mutex_;
  mutable std::condition_variable_any wechsel_;
  std::map<std::uint64_t, Lauf> laeufe_;
  std::uint64_t letzte_ = 0;
};

}  // namespace ovrel
