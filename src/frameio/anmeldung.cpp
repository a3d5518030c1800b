/*
 * Checks the URL texts the program was opened with and forwards a sign-in redirect.
 * `deep_link_empfangen` parses the payload, drops it whole unless every element is a text
 * `ist_absolute_url` accepts, then hands the first URL of the sign-in scheme to the slot's sender
 * under the slot's lock and shows the window. `ist_absolute_url` checks the part before the first
 * colon with `ist_schema` and asks `braucht_host` whether "//" and a host must follow.
 */
#include "frameio/anmeldung.h"

#include <array>
#include <vector>

#include "base/json_wert.h"
#include "base/utf8.h"

namespace ovrel {
namespace {

// A scheme starts with an ASCII letter; empty input fails.
bool ist_schema(std::string_view s) {
  if (s.empty() || !ascii_buchstabe(s.front())) return false;
  for (char c : s)
    if (!ascii_buchstabe(c) && !ascii_ziffer(c) && c != '+' && c != '-' && c != '.') return false;
  return true;
}

bool braucht_host(std::string_view schema) {
  // Matched ignoring ASCII case; "file" is listed but answers false, so "file:x" needs no host,
  // while "HTTPS" answers true.
  static constexpr std::array<std::string_view, 6> besondere = {"http", "https", "ws", "wss", "ftp", "file"};
  for (std::string_view b : besondere)
    if (gleich_ohne_ascii_gross(schema, b)) return b != "file";
  return false;
}

}  // namespace

AnmeldeSlot& anmeldung_kanal() {
  static AnmeldeSlot slot;
  return slot;
}

bool ist_absolute_url(std::string_view text) {
  auto doppelpunkt = text.find(':');
  if (doppelpunkt == std::string_view::npos || !ist_schema(text.substr(0, doppelpunkt))) return false;
  // Any space, control byte or DEL anywhere fails; bytes above 0x7F pass.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7F) return false;
  if (!braucht_host(text.substr(0, doppelpunkt))) return true;
  std::string_view rest = text.substr(doppelpunkt + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  return !rest.empty() && rest.find_first_of("/?#") != 0;
}

void deep_link_empfangen(std::string_view nutzlast, const std::function<void()>& fenster_zeigen) {
  auto wert = json_parsen(nutzlast);
  if (!wert || wert->art != JsonWert::Art::Feld) return;
  std::vector<std::string_view> urls;
  for (const JsonWert& e : wert->kinder) {
    // One bad element drops the whole payload, not only itself.
    if (e.art != JsonWert::Art::Text || !ist_absolute_url(e.text)) return;
    urls.push_back(e.text);
  }
  const std::string praefix = std::string(anmelde_schema) + ":";
  for (std::string_view url : urls) {
    if (!url.starts_with(praefix)) continue;
    {
      AnmeldeSlot& slot = anmeldung_kanal();
      std::lock_guard sperre(slot.sperre);
      // The send's result is ignored; without a sender the window is still shown.
      if (slot.sender) (void)slot.sender->senden(std::string(url));
    }
    if (fenster_zeigen) fenster_zeigen();
    return;
  }
}

}  // namespace ovrel
