// What the card flow calls outside itself: notifications, the companion
// link, device recognition, eject, clip metadata, the editing XML and sound
// sync. `karten_hooks_standard()` wires the program's own; the notification
// and the companion link stay empty there, `karten_hooks_fuer()` adds them. A hook left
// empty is skipped. Tests replace single hooks to record or to fail.
//
// The hooks are called from card threads, several at once; each must be
// thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ereignisse.h"
#include "config/config.h"
#include "detect/clip_vorlauf.h"
#include "detect/clips.h"
#include "detect/kamera.h"
#include "log/clip.h"
#include "platform/umgebung.h"

namespace ovrel {

struct AppState;
class Anwendung;

// What the editing XML of one card is written from.
struct SchnittAuftrag {
  std::string production;
  std::string name;
  std::uint32_t card_no = 0;
  std::filesystem::path kartenordner;  // on the main drive
  std::vector<Clip> clips;
};

struct KartenHooks {
  // A desktop notification: title and body.
  std::function<void(const std::string& titel, const std::string& text)> mitteilen;
  // Hands a tile to the companion link, which drops it when no link runs.
  std::function<void(const nlohmann::json& kachel, bool endgueltig)> companion_senden;
  // With the card's record of the tools that hung on it.
  std::function<KameraKennung(const std::filesystem::path& quelle, Werkzeugsperre& werkzeuge)> kamera_erkennen;
  std::function<std::expected<void, std::string>(const std::filesystem::path& quelle)> auswerfen;
  // The reading ahead of the clips' metadata while the card is copied, for
  // the card folder on the main drive (detect/clip_vorlauf.h); none: the
  // clips are read after the copy only.
  std::function<std::unique_ptr<ClipVorlauf>(const std::filesystem::path& kartenordner)> clips_vorlauf;
  // The clips of the copied card, with what `vorlauf` (may be null) read
  // ahead; `melden` gets each stand of the reading (see detect/clips.h),
  // from any of its threads, one call at a time. `werkzeuge`: the card's
  // record of the tools that hung on it (the vorlauf shares it).
  std::function<std::vector<Clip>(const std::filesystem::path& kartenordner, const std::filesystem::path& vorschau,
                                  ClipVorlauf* vorlauf, Werkzeugsperre& werkzeuge,
                                  const std::function<void(const ClipsStand&)>& melden)>
      clips_lesen;
  // The clip count and the written file, or the error text.
  std::function<std::expected<std::pair<std::size_t, std::filesystem::path>, std::string>(const SchnittAuftrag&)>
      schnitt_xml_schreiben;
  // Runs after the card's tile is final and reports on its own; the
  // program's only hands the sync to its background work. `app` and
  // `ereignisse` are the card run's, valid during the call only: work handed
  // on keeps values and shares what it needs. `werkzeuge`: the tools that
  // hung on the card, which the sync doesn't start again for it.
  std::function<void(AppState& app, Ereignisse& ereignisse, const Config& config,
                     const std::filesystem::path& kartenordner, const std::string& label,
                     std::shared_ptr<Werkzeugsperre> werkzeuge)>
      ton_sync;
};

// The program's recognition, eject, clips, editing XML and sound sync,
// reading and writing through `u`'s files.
KartenHooks karten_hooks_standard(const Umgebung& u);

// The standard hooks with notifications through `mitteilen` (which also
// hands them to the companion link), and sound sync handed to the
// program's background sync (app/dienste/ton_sync_dienst.h), whose jobs
// share `app`. `anwendung` must outlive the card threads and the
// background sync (the program's lives as long as the process).
KartenHooks karten_hooks_fuer(std::shared_ptr<AppState> app, Anwendung& anwendung);

}  // namespace ovrel
