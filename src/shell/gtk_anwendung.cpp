#include "shell/gtk_anwendung.h"

#include <string>

#include "platform/desktop_mitteilung.h"

namespace ovrel {
namespace {

struct Zustellung {
  GtkAnwendung* anwendung;
  std::string name;
  std::string daten;
};

// On the main loop: hands the event to the page's listeners as two arguments,
// never as script text.
gboolean zustellen(gpointer p) {
  auto* z = static_cast<Zustellung*>(p);
  if (WebKitWebView* seite = z->anwendung->seite()) {
    GVariantDict args;
    g_variant_dict_init(&args, nullptr);
    g_variant_dict_insert(&args, "name", "s", z->name.c_str());
    g_variant_dict_insert(&args, "daten", "s", z->daten.c_str());
    webkit_web_view_call_async_javascript_function(
        seite, "if (window.__ovrel_ereignis) window.__ovrel_ereignis(name, JSON.parse(daten));", -1,
        g_variant_dict_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  delete z;
  return G_SOURCE_REMOVE;
}

gboolean beenden_im_hauptthread(gpointer p) {
  g_application_quit(static_cast<GApplication*>(p));
  return G_SOURCE_REMOVE;
}

}  // namespace

void GtkAnwendung::senden(std::string_view name, const nlohmann::json& daten) {
  std::string text;
  try {
    text = daten.dump();
  } catch (const std::exception&) {
    return;  // a payload that isn't valid text is dropped, as a failed emit is
  }
  g_main_context_invoke(nullptr, zustellen, new Zustellung{this, std::string(name), std::move(text)});
}

std::string GtkAnwendung::version() const { return OVREL_VERSION; }

std::expected<void, std::string> GtkAnwendung::benachrichtigen(const std::string& titel, const std::string& text) {
  return desktop_mitteilung(titel, text);
}

void GtkAnwendung::beenden(int code) {
  code_.store(code);
  g_main_context_invoke(nullptr, beenden_im_hauptthread, G_APPLICATION(gapp_));
}

}  // namespace ovrel
