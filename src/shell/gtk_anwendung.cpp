#include "shell/gtk_anwendung.h"

#include <chrono>
#include <memory>
#include <string>

#include "platform/desktop_mitteilung.h"
#include "shell/hauptschleife.h"

namespace ovrel {
namespace {

// The page has run its listeners for one event (or failed to).
void behandelt(GObject* seite, GAsyncResult* ergebnis, gpointer p) {
  GError* fehler = nullptr;
  if (JSCValue* wert = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(seite), ergebnis, &fehler))
    g_object_unref(wert);
  if (fehler) g_error_free(fehler);
  static_cast<GtkAnwendung*>(p)->folge().zugestellt();
}

// On the main loop: hands the event to the page's listeners as two arguments,
// never as script text.
void zustellen(GtkAnwendung* anwendung, const std::string& name, const std::string& daten) {
  WebKitWebView* seite = anwendung->seite();
  if (!seite) {
    anwendung->folge().zugestellt();
    return;
  }
  GVariantDict args;
  g_variant_dict_init(&args, nullptr);
  g_variant_dict_insert(&args, "name", "s", name.c_str());
  g_variant_dict_insert(&args, "daten", "s", daten.c_str());
  webkit_web_view_call_async_javascript_function(
      seite, "if (window.__ovrel_ereignis) window.__ovrel_ereignis(name, JSON.parse(daten));", -1,
      g_variant_dict_end(&args), nullptr, nullptr, nullptr, behandelt, anwendung);
}

// How long a notification waits at most for the page to handle the events
// sent before it.
constexpr std::chrono::milliseconds seite_abwarten{2000};

}  // namespace

void GtkAnwendung::senden(std::string_view name, const nlohmann::json& daten) {
  std::string text;
  try {
    text = daten.dump();
  } catch (const std::exception&) {
    return;  // a payload that isn't valid text is dropped, as a failed emit is
  }
  folge_.gesendet();
  // Once the loop has ended, the work is dropped: it counts as handled.
  struct Zaehler {
    explicit Zaehler(GtkAnwendung* a) : anwendung(a) {}
    Zaehler(const Zaehler&) = delete;
    Zaehler& operator=(const Zaehler&) = delete;
    ~Zaehler() {
      if (offen) anwendung->folge().zugestellt();
    }
    GtkAnwendung* anwendung;
    bool offen = true;
  };
  auto zaehler = std::make_shared<Zaehler>(this);
  im_hauptthread([this, zaehler, name = std::string(name), text = std::move(text)] {
    zaehler->offen = false;
    zustellen(this, name, text);
  });
}

std::string GtkAnwendung::version() const { return OVREL_VERSION; }

std::expected<void, std::string> GtkAnwendung::benachrichtigen(const std::string& titel, const std::string& text) {
  // The main loop itself can't wait for the page: it is what hands the events on.
  if (!g_main_context_is_owner(g_main_context_default())) (void)folge_.abwarten(seite_abwarten);
  return desktop_mitteilung(titel, text);
}

void GtkAnwendung::beenden(int code) {
  code_.store(code);
  im_hauptthread([gapp = gapp_] { g_application_quit(G_APPLICATION(gapp)); });
}

}  // namespace ovrel
