// The identity service's sign-in callback: the program's redirect URL scheme,
// the process-wide slot for a receiver of sign-in redirects, and the handler
// of the URLs the program was opened with. The program installs no receiver,
// so a redirect only brings the window to the front.
//
// Thread-safe: the slot's lock is held only around a send.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/kanal.h"

namespace ovrel {

// The redirect target registered for the program's OAuth client.
inline constexpr std::string_view anmelde_schema = "adobe+7224d34d793443b532f81c84c2d8ca98e1bb719b";

using AnmeldeKanal = Kanal<std::string>;

struct AnmeldeSlot {
  std::mutex sperre;
  std::shared_ptr<AnmeldeKanal> sender;  // empty: nobody listens
};

AnmeldeSlot& anmeldung_kanal();

// True for a URL of the form scheme ":" rest, without blanks or control
// characters; http(s), ws(s) and ftp need a host after "//".
bool ist_absolute_url(std::string_view text);

// `nutzlast` is the JSON array of URL texts the program was opened with.
// Forwards the first URL of the redirect scheme to the slot's receiver, if
// any, and then calls `fenster_zeigen`; drops everything else.
void deep_link_empfangen(std::string_view nutzlast, const std::function<void()>& fenster_zeigen);

}  // namespace ovrel
