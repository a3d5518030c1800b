#include "platform/zeigen.h"

#include "platform/prozess.h"
#include "platform/suchpfad.h"

namespace ovrel {

std::expected<void, std::string> zeigen(std::string_view pfad_oder_url) {
  std::string text(pfad_oder_url);
  // A text starting with "-" would be read as an option by the opener.
  if (text.starts_with('-')) text = "./" + text;
  if (!im_suchpfad_finden("xdg-open") && im_suchpfad_finden("gio")) {
    return prozess_starten({"gio", {"open", text}});
  }
  return prozess_starten({"xdg-open", {text}});
}

}  // namespace ovrel
