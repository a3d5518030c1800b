// The application handle on GTK: events go to the page of the one window
// through the main loop, as data; notifications to the desktop once the page
// has handled the events sent before them (shell/zustellfolge.h); the end of
// the program through the GtkApplication. Thread-safe: every call from
// another thread is handed to the main loop.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>

#include "app/anwendung.h"
#include "shell/zustellfolge.h"

namespace ovrel {

class GtkAnwendung : public Anwendung {
 public:
  explicit GtkAnwendung(GtkApplication* gapp) : gapp_(gapp) {}

  // The page that hears the events; set once the window exists.
  void seite_setzen(WebKitWebView* seite) { seite_.store(seite); }
  WebKitWebView* seite() const { return seite_.load(); }

  void senden(std::string_view name, const nlohmann::json& daten) override;
  std::string version() const override;
  std::expected<void, std::string> benachrichtigen(const std::string& titel, const std::string& text) override;
  void beenden(int code) override;

  int exit_code() const { return code_.load(); }
  Zustellfolge& folge() { return folge_; }

 private:
  Zustellfolge folge_;
  GtkApplication* gapp_;
  std::atomic<WebKitWebView*> seite_{nullptr};
  std::atomic<int> code_{0};
};

}  // namespace ovrel
