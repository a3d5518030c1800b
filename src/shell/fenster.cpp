/*
 * Builds the main window: a GTK application window holding a WebKit view that loads the page from
 * the built-in ovrel scheme, injects the bridge script and receives its calls through a script
 * message handler with reply. Each call is parsed, then either checked by the shell's access rules
 * or handed to the command dispatcher, and it is answered once through a channel usable from any
 * thread. One Fenster record, made when the window opens and never freed, is shared by the
 * handlers. Other handlers keep navigation, reloads and the context menu closed and hold the
 * window open while work runs.
 */
#include "shell/fenster.h"

#include <fmt/format.h>
#include <libsoup/soup.h>

#include <string>
#include <string_view>

#include "app/befehle/verteilen.h"
#include "app/dienste/ton_sync_dienst.h"
#include "base/json_tiefe.h"
#include "base/meldung.h"
#include "shell/ablegen.h"
#include "shell/bruecke_skript.h"
#include "shell/hauptschleife.h"
#include "shell/seiten_dateien.h"
#include "shell/shell_befehle.h"
#include "shell/zugriff.h"

namespace ovrel {
namespace {

constexpr std::string_view schema = "ovrel";
constexpr const char* startseite = "ovrel://app/index.html";
// Sent with every page response. Content, scripts, styles, fonts and connections may come only
// from the page itself or the ovrel scheme, and images also from data: URIs. Plugins, base
// changes, form posts and framing are refused.
constexpr const char* sicherheitsregel =
    "default-src 'self' ovrel:; script-src 'self' ovrel:; style-src 'self' ovrel:; img-src 'self' ovrel: data:; "
    "font-src 'self' ovrel:; connect-src 'self' ovrel:; object-src 'none'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

struct Fenster {
  GtkWindow* fenster;
  WebKitWebView* seite;
  GtkAnwendung* anwendung;
  const Befehlsumfeld* umfeld;
};

// Decides by the view's current URI; a view with no URI yet counts as foreign.
bool ist_eigene_seite(WebKitWebView* seite) {
  const char* uri = webkit_web_view_get_uri(seite);
  return uri && std::string_view(uri).starts_with("ovrel://app/");
}

void seite_liefern(WebKitURISchemeRequest* anfrage, gpointer) {
  std::string_view pfad = webkit_uri_scheme_request_get_path(anfrage);
  // A path seite_lesen has no content for ends the request with a not-found error.
  auto inhalt = seite_lesen(pfad);
  if (!inhalt) {
    GError* fehler = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the page",
                                 std::string(pfad).c_str());
    webkit_uri_scheme_request_finish_error(anfrage, fehler);
    g_error_free(fehler);
    return;
  }
  const auto groesse = static_cast<gint64>(inhalt->size());
  // g_memdup2 copies the content into memory the GBytes owns, so the stream doesn't depend on
  // `inhalt` after this function returns.
  GBytes* bytes = g_bytes_new_take(g_memdup2(inhalt->data(), inhalt->size()), inhalt->size());
  GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
  // The memory stream holds its own reference to the bytes, so this one can go.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* antwort = webkit_uri_scheme_response_new(strom, groesse);
  webkit_uri_scheme_response_set_content_type(antwort, std::string(mime_typ(pfad)).c_str());
  SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(kopf, "Content-Security-Policy", sicherheitsregel);
  // The type is set on the response and in the headers; nosniff keeps the engine to the declared
  // type.
  soup_message_headers_append(kopf, "Content-Type", std::string(mime_typ(pfad)).c_str());
  soup_message_headers_append(kopf, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(antwort, kopf);
  webkit_uri_scheme_request_finish_with_response(anfrage, antwort);
  g_object_unref(antwort);
  g_object_unref(strom);
}

// Only the built-in page may be shown; links elsewhere and new windows are refused.
gboolean navigation_pruefen(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType typ, gpointer) {
  // Every new-window request is refused, whatever its URI.
  if (typ == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(entscheidung);
    return TRUE;
  }
  if (typ == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* aktion =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
    if (!uri || !std::string_view(uri).starts_with("ovrel://app/")) {
      webkit_policy_decision_ignore(entscheidung);
      return TRUE;
    }
  }
  return FALSE;
}

void antwort_zustellen(WebKitScriptMessageReply* antwort, JSCContext* kontext, const Antwort& inhalt) {
  // inhalt.json is inserted unchanged, so it must already be JSON text. The bridge's invoke parses
  // this text and resolves with value or throws error.
  std::string text = inhalt.ok ? fmt::format("{{\"ok\":true,\"value\":{}}}", inhalt.json)
                               : fmt::format("{{\"ok\":false,\"error\":{}}}", inhalt.json);
  JSCValue* wert = jsc_value_new_string(kontext, text.c_str());
  webkit_script_message_reply_return_value(antwort, wert);
  g_object_unref(wert);
  // Releases the references antwortkanal took; the open flag lets this run at most once per
  // channel.
  webkit_script_message_reply_unref(antwort);
  g_object_unref(kontext);
}

// An answer channel usable once, from any thread: the reply goes out on the
// main loop (an answer after the loop has ended is dropped with the page).
std::function<void(Antwort)> antwortkanal(WebKitScriptMessageReply* antwort, JSCContext* kontext) {
  webkit_script_message_reply_ref(antwort);
  g_object_ref(kontext);
  // The flag is shared by every copy of the returned function, so only the first answer is
  // delivered; later calls return without touching the reply.
  auto offen = std::make_shared<std::atomic<bool>>(true);
  return [antwort, kontext, offen](Antwort a) {
    if (!offen->exchange(false)) return;
    // The answer is moved into a main-loop task, so the reply and the context are used only on the
    // main thread.
    im_hauptthread([antwort, kontext, a = std::move(a)] { antwort_zustellen(antwort, kontext, a); });
  };
}

gboolean aufruf_empfangen(WebKitUserContentManager*, JSCValue* wert, WebKitScriptMessageReply* antwort, gpointer p) {
  auto* f = static_cast<Fenster*>(p);
  // The channel is made before parsing, so every failure below can still settle the page's
  // promise.
  auto kanal = antwortkanal(antwort, jsc_value_get_context(wert));
  Aufruf aufruf;
  try {
    // The bridge always posts a JSON string; any other value ends as "invalid call".
    if (!jsc_value_is_string(wert)) throw std::runtime_error("not a call");
    gchar* text = jsc_value_to_string(wert);
    // A value nested without end would overflow the stack of any code that walks it.
    if (json_zu_tief(text)) {
      g_free(text);
      kanal(fehler_text(fmt::format("invalid call: arguments nested deeper than {} levels", json_max_tiefe)));
      return TRUE;
    }
    nlohmann::json nachricht = nlohmann::json::parse(text);
    g_free(text);
    // at throws for a missing cmd and get throws for one that isn't a string; both end in the
    // catch as "invalid call".
    aufruf.name = nachricht.at("cmd").get<std::string>();
    // Missing args become an empty object. Args that are present but aren't an object are not
    // stored; roh is set instead.
    nlohmann::json args = nachricht.value("args", nlohmann::json::object());
    if (args.is_object()) aufruf.argumente = std::move(args);
    else aufruf.roh = true;
  } catch (const std::exception&) {
    kanal(fehler_text("invalid call"));
    return TRUE;
  }
  // Shell commands are checked against the window label "main" and against whether the page's own
  // URI is loaded. Any other command needs the own page outright.
  if (ist_shell_befehl(aufruf.name)) {
    if (!shell_befehl_erlaubt(aufruf.name, "main", ist_eigene_seite(f->seite))) {
      kanal(fehler_text(acl_abgelehnt(aufruf.name)));
      return TRUE;
    }
    // The open quit question looks at the state for as long as it is open: it shares it.
    std::shared_ptr<AppState> app = f->umfeld->app;
    shell_befehl(f->fenster, aufruf.name, aufruf.argumente, kanal, [app] { return laufstand(app.get()); });
    return TRUE;
  }
  if (!ist_eigene_seite(f->seite)) {
    kanal(fehler_text(acl_abgelehnt(aufruf.name)));
    return TRUE;
  }
  std::string name = aufruf.name;
  // name is kept because aufruf is moved away; a command the dispatcher doesn't know is answered
  // here.
  aufruf.antwort = kanal;
  if (!befehl_verteilen(*f->umfeld, std::move(aufruf))) kanal(unbekannt(name));
  return TRUE;
}

// Closing asks while anything runs that quitting would cut off (the page
// tells what): a card's copy, with the payload null; else {"laeuft": name}.
gboolean schliessen_anfragen(GtkWidget*, GdkEvent*, gpointer p) {
  auto* f = static_cast<Fenster*>(p);
  // The order of checks in laufstand decides which task is named when several run at once.
  const Laufstand stand = laufstand(f->umfeld->app.get());
  if (stand == Laufstand::nichts) return FALSE;
  if (stand == Laufstand::kopie)
    f->anwendung->senden("beenden_fragen", nullptr);
  else
    f->anwendung->senden("beenden_fragen", {{"laeuft", laufstand_name(stand)}});
  return TRUE;  // the window stays open
}

// The page's process ended under it (a crash, or the engine's memory limit
// for it, which a busy machine whose collector falls behind may reach): the
// calls it had made are lost with it, and the window would stay blank and
// answer nothing. The page is loaded again, asks for the state and hears the
// cards as before; once within a minute, so a page that can't run doesn't
// start over and over.
void seite_beendet(WebKitWebView* seite, WebKitWebProcessTerminationReason grund, gpointer) {
  // An end the application itself asked for is neither reported nor reloaded.
  if (grund == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // Static, so the once-a-minute limit holds across every call; 0 means no reload has happened
  // yet.
  static gint64 zuletzt = 0;
  const gint64 jetzt = g_get_monotonic_time();
  // Example: a crash 30 seconds after the last reload is only reported. A crash 61 seconds after
  // it reloads the page and moves zuletzt to now.
  const bool neu_laden = zuletzt == 0 || jetzt - zuletzt > 60 * G_USEC_PER_SEC;
  melden(fmt::format("the page's process ended ({}){}",
                     grund == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "past its memory limit" : "crashed",
                     neu_laden ? "; the page is loaded again" : ""));
  if (!neu_laden) return;
  zuletzt = jetzt;
  webkit_web_view_load_uri(seite, startseite);
}

// Each view an automation session asks for is this window's own view; no new one is made.
WebKitWebView* automation_seite(WebKitAutomationSession*, gpointer p) {
  return static_cast<Fenster*>(p)->seite;
}

void automation_begonnen(WebKitWebContext*, WebKitAutomationSession* sitzung, gpointer p) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "ovrel");
  webkit_automation_session_set_application_info(sitzung, info);
  webkit_application_info_unref(info);
  g_signal_connect(sitzung, "create-web-view", G_CALLBACK(automation_seite), p);
}

// The web view's own menu (Back, Forward, Stop, Reload) has nothing for this
// page: a reload would drop the live tiles.
gboolean kein_kontextmenue(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;
}

// The reload keys of a browser reach neither the web view nor the page.
gboolean taste_pruefen(GtkWidget*, GdkEventKey* taste, gpointer) {
  // Only the Ctrl bit is tested, so Ctrl+Shift+R is caught as well.
  const guint strg = taste->state & GDK_CONTROL_MASK;
  switch (taste->keyval) {
    case GDK_KEY_F5:
      return TRUE;
    case GDK_KEY_r:
    case GDK_KEY_R:
      return strg ? TRUE : FALSE;
    default:
      return FALSE;
  }
}

// The installed icon of the theme, else the page's own logo.
void symbol_setzen(GtkWindow* fenster) {
  constexpr const char* name = "ovrel";
  // The theme is asked first; only when it has no such icon is the SVG logo rendered at 128 by
  // 128.
  if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name)) {
    gtk_window_set_icon_name(fenster, name);
    return;
  }
  auto svg = seite_lesen("/logo.svg");
  if (!svg) return;
  GdkPixbufLoader* laden = gdk_pixbuf_loader_new();
  gdk_pixbuf_loader_set_size(laden, 128, 128);
  const bool gelesen = gdk_pixbuf_loader_write(laden, reinterpret_cast<const guchar*>(svg->data()), svg->size(), nullptr);
  // The loader is always closed. The pixbuf is used only when both writing and closing succeeded,
  // and since it belongs to the loader, only the loader is released.
  if (gdk_pixbuf_loader_close(laden, nullptr) && gelesen) {
    if (GdkPixbuf* bild = gdk_pixbuf_loader_get_pixbuf(laden)) gtk_window_set_icon(fenster, bild);
  }
  g_object_unref(laden);
}

}  // namespace

bool kopie_laeuft(AppState* app) {
  if (!app) return false;
  // A failed try_lock means another holder of kopier_sperre is copying; a successful one is given
  // straight back.
  if (!app->kopier_sperre.try_lock()) return true;
  app->kopier_sperre.unlock();
  return false;
}

// A null state counts as nothing running; otherwise any count of im_abschluss above 0 does.
bool abschluss_laeuft(AppState* app) { return app && app->im_abschluss.load() > 0; }

// The checks run in a fixed order, so with a copy and a drive check both running the answer is
// kopie. A null app gives nichts.
Laufstand laufstand(AppState* app) {
  if (kopie_laeuft(app)) return Laufstand::kopie;
  if (abschluss_laeuft(app)) return Laufstand::abschluss;
  if (app && app->karten.sperren()->eine_im_faden()) return Laufstand::lesen;
  if (app && app->laufwerkspruefungen.load() > 0) return Laufstand::pruefung;
  if (app && ton_sync_dienst().beschaeftigt()) return Laufstand::tonsync;
  return Laufstand::nichts;
}

GtkWidget* fenster_oeffnen(GtkApplication* gapp, GtkAnwendung& anwendung, const Befehlsumfeld& umfeld,
                           const FensterOptionen& optionen) {
  auto* f = new Fenster{};  // lives as long as the process
  f->anwendung = &anwendung;
  f->umfeld = &umfeld;

  GtkWidget* fenster = gtk_application_window_new(gapp);
  f->fenster = GTK_WINDOW(fenster);
  gtk_window_set_title(f->fenster, "ovrel");
  gtk_window_set_default_size(f->fenster, 1100, 720);
  GdkGeometry minimum{};
  minimum.min_width = 720;
  minimum.min_height = 480;
  gtk_window_set_geometry_hints(f->fenster, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  symbol_setzen(f->fenster);

  // The context registers the ovrel scheme for itself and marks it secure and CORS-enabled.
  WebKitWebContext* kontext = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(kontext, std::string(schema).c_str(), seite_liefern, nullptr, nullptr);
  WebKitSecurityManager* sicherheit = webkit_web_context_get_security_manager(kontext);
  webkit_security_manager_register_uri_scheme_as_secure(sicherheit, "ovrel");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, "ovrel");
  // Automation is switched on only when the options ask for it; the session's views then come from
  // automation_seite.
  if (optionen.automation) {
    webkit_web_context_set_automation_allowed(kontext, TRUE);
    g_signal_connect(kontext, "automation-started", G_CALLBACK(automation_begonnen), f);
  }

  WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
  // Injected into the top frame only, at document start, so window.ovrel exists before any script
  // of the page runs.
  WebKitUserScript* skript = webkit_user_script_new(bruecke_skript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(inhalte, skript);
  webkit_user_script_unref(skript);
  // Connected under the name the bridge posts to (window.webkit.messageHandlers.ovrel), before
  // that handler is registered.
  g_signal_connect(inhalte, "script-message-with-reply-received::ovrel", G_CALLBACK(aufruf_empfangen), f);
  webkit_user_content_manager_register_script_message_handler_with_reply(inhalte, "ovrel", nullptr);

  f->seite = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", kontext, "user-content-manager", inhalte,
                                          "is-controlled-by-automation", optionen.automation ? TRUE : FALSE, nullptr));
  // A dark background shows until the page paints.
  GdkRGBA hintergrund{11 / 255.0, 15 / 255.0, 13 / 255.0, 1.0};
  webkit_web_view_set_background_color(f->seite, &hintergrund);
  WebKitSettings* einstellungen = webkit_web_view_get_settings(f->seite);
  // No inspector, and scripts can't open windows by themselves; navigation_pruefen refuses new
  // windows as well.
  webkit_settings_set_enable_developer_extras(einstellungen, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, FALSE);
  g_signal_connect(f->seite, "decide-policy", G_CALLBACK(navigation_pruefen), nullptr);
  g_signal_connect(fenster, "delete-event", G_CALLBACK(schliessen_anfragen), f);
  g_signal_connect(f->seite, "context-menu", G_CALLBACK(kein_kontextmenue), nullptr);
  g_signal_connect(f->seite, "web-process-terminated", G_CALLBACK(seite_beendet), nullptr);
  // Connected on the window, so F5 and Ctrl+R are caught before the key reaches the web view.
  g_signal_connect(fenster, "key-press-event", G_CALLBACK(taste_pruefen), nullptr);
  ablegen_einrichten(GTK_WIDGET(f->seite), anwendung);

  anwendung.seite_setzen(f->seite);
  gtk_container_add(GTK_CONTAINER(fenster), GTK_WIDGET(f->seite));
  webkit_web_view_load_uri(f->seite, startseite);
  gtk_widget_show_all(fenster);
  return fenster;
}

}  // namespace ovrel
