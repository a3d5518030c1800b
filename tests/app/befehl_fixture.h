// A shared state in a temporary data folder, a recording application handle,
// a fake set of drives and a card starter that records the sources it is
// asked to start; `rufen` runs a command through the dispatcher and waits for
// its answer.
#pragma once

#include <future>
#include <ostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/befehle/verteilen.h"
#include "fake_laufwerke.h"
#include "temp_ordner.h"
#include "app/test_anwendung.h"

namespace ovrel {

inline void PrintTo(const Antwort& a, std::ostream* os) { *os << (a.ok ? "ok " : "error ") << a.json; }

}  // namespace ovrel

namespace ovrel::test {

struct BefehlFixture {
  BefehlFixture() {
    umfeld.app = app;
    umfeld.anwendung = &anwendung;
    umfeld.aufgaben = &aufgaben;
    umfeld.karten_starten = [this](const std::filesystem::path& quelle) {
      std::lock_guard lock(mutex);
      gestartet.push_back(quelle);
    };
  }

  // Calls `name` on `tabelle` (the program's table by default) and waits for the answer.
  Antwort rufen(const std::string& name, nlohmann::json argumente = nlohmann::json::object(), bool roh = false,
                const Befehlstabelle* tabelle = nullptr) {
    auto versprechen = std::make_shared<std::promise<Antwort>>();
    auto antwort = versprechen->get_future();
    Aufruf aufruf{name, std::move(argumente), roh, [versprechen](Antwort a) { versprechen->set_value(std::move(a)); }};
    bool bekannt = befehl_verteilen(tabelle ? *tabelle : befehlstabelle(), umfeld, std::move(aufruf));
    if (!bekannt) return unbekannt(name);
    return antwort.get();
  }

  TempOrdner ordner;
  FakeLaufwerke laufwerke;
  std::shared_ptr<AppState> app = std::make_shared<AppState>(ordner.pfad(), mit_laufwerken(laufwerke));
  TestAnwendung anwendung;
  Aufgaben aufgaben;
  std::mutex mutex;
  std::vector<std::filesystem::path> gestartet;
  Befehlsumfeld umfeld;
};

inline Antwort ok(std::string json) { return {true, std::move(json)}; }
inline Antwort fehler(std::string_view text) { return fehler_text(text); }

}  // namespace ovrel::test
