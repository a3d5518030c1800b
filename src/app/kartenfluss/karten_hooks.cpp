#include "app/kartenfluss/karten_hooks.h"

#include "detect/auswerfen.h"
#include "detect/clips.h"
#include "detect/werkzeuge.h"
#include "schnitt/schnitt_ordner.h"
#include "schnitt/schnitt_xml.h"
#include "tonsync/ton_sync.h"
#include "app/app_state.h"
#include "app/dienste/companion_anbindung.h"
#include "app/dienste/mitteilen.h"
#include "app/dienste/ton_sync_ausgabe.h"
#include "app/dienste/ton_sync_dienst.h"

namespace ovrel {

KartenHooks karten_hooks_standard(const Umgebung& u) {
  KartenHooks h;
  h.kamera_erkennen = [u](const std::filesystem::path& quelle, Werkzeugsperre& werkzeuge) {
    return kamera_erkennen(quelle, u.fs(), &werkzeuge);
  };
  h.auswerfen = [](const std::filesystem::path& quelle) { return laufwerk_auswerfen(quelle); };
  h.clips_vorlauf = [](const std::filesystem::path& ordner) {
    return std::make_unique<ClipVorlauf>(ordner, exiftool_pfad());
  };
  h.clips_lesen = [u](const std::filesystem::path& ordner, const std::filesystem::path& vorschau,
                      ClipVorlauf* vorlauf, Werkzeugsperre& werkzeuge,
                      const std::function<void(const ClipsStand&)>& melden) {
    return clips_lesen(ordner, vorschau, u.fs(), {.vorlauf = vorlauf, .werkzeuge = &werkzeuge, .melden = melden});
  };
  h.schnitt_xml_schreiben = [u](const SchnittAuftrag& a)
      -> std::expected<std::pair<std::size_t, std::filesystem::path>, std::string> {
    auto xml = schnitt_xml_schreiben(a.production, a.name, a.card_no, a.kartenordner, a.clips,
                                     schnitt_ordner(a.production), u.fs());
    if (!xml) return std::unexpected(xml.error());
    return std::pair{xml->clips, xml->pfad};
  };
  h.ton_sync = [u](AppState& app, Ereignisse& ereignisse, const Config& c, const std::filesystem::path& ordner,
                  const std::string& label, std::shared_ptr<Werkzeugsperre> werkzeuge) {
    ton_sync(Kartenlog{app.entries, app.log_pfad()}, ereignisse, c.production, c.schnitt_xml, ordner, label,
             schnitt_ordner(c.production), u.fs(), {}, std::move(werkzeuge));
  };
  return h;
}

KartenHooks karten_hooks_fuer(std::shared_ptr<AppState> app, Anwendung& anwendung) {
  KartenHooks h = karten_hooks_standard(app->umgebung);
  h.mitteilen = [app, &anwendung](const std::string& titel, const std::string& text) {
    mitteilen(*app, anwendung, titel, text);
  };
  h.companion_senden = [](const nlohmann::json& kachel, bool endgueltig) { companion_karte(kachel, endgueltig); };
  // The card's thread only hands the sync over: it runs in the background, one
  // after another, long after the card's run has ended. The job keeps the state
  // and its own values; its notices go to the window, which lives as long as
  // the process (the card's own sink ends with its run). The causes of clips
  // it couldn't sync wait in the service until no card could still bring
  // their sound.
  h.ton_sync = [app, &anwendung](AppState&, Ereignisse&, const Config& c, const std::filesystem::path& ordner,
                                 const std::string& label, std::shared_ptr<Werkzeugsperre> werkzeuge) {
    TonSyncDienst& dienst = ton_sync_dienst();
    dienst.ausgabe_setzen(ton_sync_ausgabe(app, anwendung));
    dienst.einreihen([app, &anwendung, &dienst, production = c.production, schnitt_xml = c.schnitt_xml, ordner,
                      label, werkzeuge = std::move(werkzeuge)](std::stop_token halt) {
      ton_sync(Kartenlog{app->entries, app->log_pfad()}, anwendung, production, schnitt_xml, ordner, label,
               schnitt_ordner(production), app->umgebung.fs(), halt, werkzeuge, &dienst.ursachen());
    }, [app, production = c.production, schnitt_xml = c.schnitt_xml, ordner, label] {
      // The program ends before it ran: its next start runs it.
      ton_sync_aufschieben(Kartenlog{app->entries, app->log_pfad()}, production, schnitt_xml, ordner, label,
                           schnitt_ordner(production), app->umgebung.fs());
    });
  };
  return h;
}

}  // namespace ovrel
