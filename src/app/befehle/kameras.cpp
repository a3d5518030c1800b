/*
 * Serves the page's camera commands on the shared registry: listing named devices, renaming or
 * forgetting an operator name, and naming a device for a card that waits for one, which then
 * starts that card's flow. Each change is made under the registry lock and then written by
 * registry_speichern, which takes the lock again for the save and keeps any failure's reason for
 * the page.
 */
#include "app/befehle/kameras.h"

#include <algorithm>
#include <exception>

#include "app/befehle/bereiche.h"
#include "app/befehle/verteilen.h"
#include "app/programm_faeden.h"
#include "app/kartenfluss/geparkte_karten.h"
#include "base/json_schreiben.h"
#include "base/meldung.h"
#include "base/pfad_text.h"
#include "config/store_datei.h"
#include "base/utf8.h"

namespace ovrel {

std::vector<KameraEintrag> list_cameras(AppState& app) {
  std::vector<KameraEintrag> liste;
  {
    auto gesperrt = app.registry.sperren();
    const Registry& r = *gesperrt;
    // Only keys with an operator name become entries; a key without a recognised label shows the
    // key itself as its label.
    for (const auto& [key, name] : r.operators) {
      auto label = r.labels.find(key);
      liste.push_back({key, label == r.labels.end() ? key : label->second, name, r.rekorder.contains(key)});
    }
  }
  // Sorted after the lock is released, so the hold stays short; ties on name and label keep the
  // order the registry gave them.
  std::ranges::stable_sort(liste, [](const KameraEintrag& a, const KameraEintrag& b) {
    return std::tie(a.kameramann, a.label) < std::tie(b.kameramann, b.label);
  });
  return liste;
}

std::string kamera_liste_json(const std::vector<KameraEintrag>& liste) {
  JsonSchreiber aus(false);
  aus.feld_anfang();
  for (const KameraEintrag& k : liste) {
    aus.objekt_anfang();
    aus.feld("key", k.key);
    aus.feld("label", k.label);
    aus.feld("operator", k.kameramann);
    aus.feld("audio", k.audio);
    aus.objekt_ende();
  }
  aus.feld_ende();
  return aus.nehmen();
}

void update_camera(AppState& app, const std::string& key, const std::optional<std::string>& name) {
  {
    auto registry = app.registry.sperren();
    // A null name and a blank one both trim to empty and remove the key; "  Anna " is stored as
    // "Anna".
    std::string_view getrimmt = name ? leerraum_trimmen(*name) : std::string_view{};
    if (getrimmt.empty()) registry->operators.erase(key);
    else registry->operators.insert_or_assign(key, std::string(getrimmt));
  }
  // Called after the block has released the lock, since registry_speichern takes it itself.
  registry_speichern(app);
}

std::expected<void, std::string> assign_operator(AppState& app, const std::string& key, const std::string& name,
                                                 const std::string& volume, const KartenThread& karten_thread) {
  std::string_view getrimmt = leerraum_trimmen(name);
  if (getrimmt.empty()) return std::unexpected("Please enter a name");
  // Asked before anything is stored, so a card that doesn't wait for this key leaves the registry
  // untouched.
  if (auto frage = namensfrage_nehmen(app, key, volume); !frage) return frage;
  {
    app.registry.sperren()->operators.insert_or_assign(key, std::string(getrimmt));
  }
  registry_speichern(app);
  // The flow is copied into its own thread so the command returns at once; an exception ends only
  // that thread and is reported.
  programm_faeden().starten("card for " + volume, [karten_thread, volume](std::stop_token) {
    try {
      karten_thread(volume);
    } catch (const std::exception& e) {
      melden("card thread for " + volume + " ended: " + e.what());
    } catch (...) {
      melden("card thread for " + volume + " ended");
    }
  });
  return {};
}

void registry_speichern(AppState& app) {
  auto registry = app.registry.sperren();
  auto ok = store_speichern(app.registry_pfad(), registry_text(*registry), app.umgebung.fs());
  std::optional<std::string> fehler;
  if (!ok) {
    // "{path}: {reason}", the path one in the data folder: the reason alone.
    std::string_view text = ok.error();
    const std::string ordner = pfad_text(app.datenordner);
    // With data folder /d and error "/d/registry.json: disk full", the first ": " after "/d" is
    // found and "disk full" remains; an error not starting with the folder is kept whole.
    if (text.starts_with(ordner))
      if (auto trenner = text.find(": ", ordner.size()); trenner != std::string_view::npos)
        text.remove_prefix(trenner + 2);
    fehler = std::string(text);
  }
  *app.registry_fehler.sperren() = std::move(fehler);
}

void befehle_kameras(Befehlstabelle& t) {
  t.eintragen("list_cameras", [](const Befehlsumfeld& u, const Argumente&) -> BefehlsErgebnis {
    return kamera_liste_json(list_cameras(*u.app));
  });
  t.eintragen("update_camera", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto key = a.text("key");
    if (!key) return std::unexpected(key.error());
    auto name = a.text_oder_nichts("name");
    if (!name) return std::unexpected(name.error());
    update_camera(*u.app, *key, *name);
    return json_null;
  });
  t.eintragen("assign_operator", [](const Befehlsumfeld& u, const Argumente& a) -> BefehlsErgebnis {
    auto key = a.text("key");
    if (!key) return std::unexpected(key.error());
    auto name = a.text("name");
    if (!name) return std::unexpected(name.error());
    auto volume = a.text("volume");
    if (!volume) return std::unexpected(volume.error());
    // The wrapper calls the starter only when it is set, so without one the name is still stored
    // but no card starts.
    KartenStarter starten = u.karten_starten;
    return null_oder_fehler(assign_operator(
        *u.app, *key, *name, *volume,
        [starten](const std::string& quelle) {
          if (starten) starten(quelle);
        }));
  });
}

}  // namespace ovrel
