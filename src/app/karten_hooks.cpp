/*
 * Builds the card flow's default hooks: each lambda passes its arguments unchanged to camera
 * detection, drive ejection or clip reading.
 */
#include "app/karten_hooks.h"

#include "detect/auswerfen.h"
#include "detect/clips.h"

namespace ovrel {

KartenHooks karten_hooks_standard() {
  KartenHooks h;
  h.kamera_erkennen = [](const std::filesystem::path& quelle) { return kamera_erkennen(quelle); };
  h.auswerfen = [](const std::filesystem::path& quelle) { return laufwerk_auswerfen(quelle); };
  h.clips_lesen = [](const std::filesystem::path& ordner, const std::filesystem::path& vorschau) {
    return clips_lesen(ordner, vorschau);
  };
  return h;
}

}  // namespace ovrel
