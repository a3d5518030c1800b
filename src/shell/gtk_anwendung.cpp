#include "shell/gtk_anwendung.h"

#include <string>

#include "platform/desktop_mitteilung.h"
#include "shell/hauptschleife.h"

namespace ovrel {
namespace {

// On the main loop: hands the event to the page's listeners as two arguments,
// never as script text.
void zustellen(GtkAnwendung* anwendung, const std::string& name, const std::string& daten) {
  if (WebKitWebView* seite = anwendung->seite()) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", name.c_str());
    g_variant_dict_insert(&args, "daten", "s", daten.c_str());
    webkit_web_view_call_async_javascript_function(
        seite, "if (window.__ovrel_ereignis) window.__ovrel_ereignis(name, JSON.parse(daten));", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

void GtkAnwendung::senden(std::string_view name, const nlohmann::json& daten) {
  std::string text;
  try {
    text = daten.dump();
  } catch (const std::exception&) {
    return;  // a payload that isn't valid text is dropped, as a failed emit is
  }
  im_hauptthread([this, name = std::string(name), text = std::move(text)] { zustellen(this, name, text); });
}

std::string GtkAnwendung::version() const { return OVREL_VERSION; }

std::expected<void, std::string> GtkAnwendung::benachrichtigen(const std::string& titel, const std::string& text) {
  return desktop_mitteilung(titel, text);
}

void GtkAnwendung::beenden(int code) {
  code_.store(code);
  im_hauptthread([gapp = gapp_] { g_application_quit(G_APPLICATION(gapp)); });
}

}  // namespace ovrel
