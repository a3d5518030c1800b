#include "app/kartenfluss/geparkte_karten.h"

#include <fmt/format.h>

#include <set>

#include "detect/laufwerke.h"

namespace ovrel {
namespace {

namespace fs = std::filesystem;

const fs::path& quelle_von(const fs::path& q) { return q; }
const fs::path& quelle_von(const std::pair<const fs::path, std::string>& e) { return e.first; }

// Takes the sources on `wurzel` out of a waiting record and returns them.
template <class Record>
std::vector<fs::path> herausnehmen(Record& record, const fs::path& wurzel) {
  std::vector<fs::path> aus;
  std::erase_if(record, [&](const auto& e) {
    if (!pfad_enthaelt(wurzel, quelle_von(e))) return false;
    aus.push_back(quelle_von(e));
    return true;
  });
  return aus;
}

}  // namespace

void wartende_starten(AppState& app, const KartenStarter& starten) {
  std::set<fs::path> wartende;
  wartende.swap(*app.warten_auf_projekt.sperren());
  for (const auto& quelle : wartende)
    if (starten) starten(quelle);
}

std::expected<void, std::string> fortsetzung_waehlen(AppState& app, const std::string& volume, bool nur_neue,
                                                     const KartenStarter& starten) {
  const Laufwerke& lw = app.umgebung.lw();
  const fs::path quelle(volume);
  if (app.warten_auf_wahl.sperren()->erase(quelle) == 0)
    return std::unexpected(fmt::format("{} is not waiting for this choice", laufwerk_name(quelle, lw)));
  app.fortsetzung_wahl.sperren()->insert_or_assign(quelle, nur_neue);
  if (starten) starten(quelle);
  return {};
}

void projektwahl_abbrechen(AppState& app) {
  std::set<fs::path> wartende;
  wartende.swap(*app.warten_auf_projekt.sperren());
  karten_aufgeben(app, {wartende.begin(), wartende.end()});
}

std::expected<void, std::string> namensfrage_nehmen(AppState& app, const std::string& key, const std::string& volume) {
  const Laufwerke& lw = app.umgebung.lw();
  const fs::path quelle(volume);
  {
    auto namen = app.warten_auf_namen.sperren();
    auto it = namen->find(quelle);
    if (it != namen->end() && it->second == key) {
      namen->erase(it);
      return {};
    }
  }
  return std::unexpected(fmt::format("{} is not waiting for a name", laufwerk_name(quelle, lw)));
}

void namensfrage_aufgeben(AppState& app, const std::string& volume) {
  const fs::path quelle(volume);
  if (app.warten_auf_namen.sperren()->erase(quelle) == 0) return;
  karten_aufgeben(app, {quelle});
}

void karten_aufgeben(AppState& app, const std::vector<fs::path>& quellen) {
  if (quellen.empty()) return;
  {
    auto laufend = app.laufend.sperren();
    for (const auto& q : quellen) laufend->erase(q);
  }
  {
    auto arten = app.ordner_quellen.sperren();
    for (const auto& q : quellen) arten->erase(q);
  }
  auto wahl = app.fortsetzung_wahl.sperren();
  for (const auto& q : quellen) wahl->erase(q);
}

void geparkte_aufgeben(AppState& app, const fs::path& wurzel) {
  std::vector<fs::path> quellen = herausnehmen(*app.warten_auf_projekt.sperren(), wurzel);
  for (auto& q : herausnehmen(*app.warten_auf_wahl.sperren(), wurzel)) quellen.push_back(std::move(q));
  for (auto& q : herausnehmen(*app.warten_auf_namen.sperren(), wurzel)) quellen.push_back(std::move(q));
  karten_aufgeben(app, quellen);
}

}  // namespace ovrel
