/*
 * Carries out the shell commands the page may call: native open and save choosers, a message
 * dialog that can serve as the quit question, window dragging and toggling maximize. shell_befehl
 * picks the handler by the exact command name. Each handler answers through the given callback,
 * the dialogs only once the user responds. Until then their state lives in a heap object that the
 * response handler takes over and frees. An open quit question polls what still runs every 250 ms
 * and swaps its text and button labels to match.
 */
#include "shell/shell_befehle.h"

#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "app/befehle/verteilen.h"

namespace ovrel {
namespace {

using Antworter = std::function<void(Antwort)>;

// The answer carries the value as JSON text; dump throws on a string that isn't valid UTF-8, which
// is why wahl_beendet catches.
Antwort wert(const nlohmann::json& j) { return {true, j.dump()}; }

std::string text_oder(const nlohmann::json& j, std::string_view key, std::string fallback) {
  auto it = j.find(key);
  // A missing key or a value of another type gives the fallback, so {"title": 5} yields the
  // default title.
  return it != j.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool schalter(const nlohmann::json& j, std::string_view key) {
  auto it = j.find(key);
  // Only a real JSON true counts: the string "true" or the number 1 give false.
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

void filter_setzen(GtkFileChooser* wahl, const nlohmann::json& optionen) {
  auto it = optionen.find("filters");
  if (it == optionen.end() || !it->is_array()) return;
  // Each object in "filters" becomes one named filter; entries that aren't objects are skipped.
  for (const auto& f : *it) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_oder(f, "name", "").c_str());
    // Each string extension becomes a glob, so ["mp4","mov"] adds "*.mp4" and "*.mov".
    if (auto e = f.find("extensions"); e != f.end() && e->is_array())
      for (const auto& endung : *e)
        if (endung.is_string()) gtk_file_filter_add_pattern(filter, ("*." + endung.get<std::string>()).c_str());
    gtk_file_chooser_add_filter(wahl, filter);
  }
}

// The chooser's pending state, owned by wahl_beendet once the response arrives.
struct Wahl {
  Antworter antwort;
  bool mehrere;
};

void wahl_beendet(GtkNativeDialog* dialog, gint antwort, gpointer p) {
  std::unique_ptr<Wahl> w(static_cast<Wahl*>(p));
  // Stays null for any response but accept, so a cancelled chooser answers null.
  nlohmann::json ergebnis = nullptr;
  if (antwort == GTK_RESPONSE_ACCEPT) {
    GSList* dateien = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    nlohmann::json liste = nlohmann::json::array();
    for (GSList* l = dateien; l; l = l->next) {
      liste.push_back(static_cast<const char*>(l->data));
      g_free(l->data);
    }
    g_slist_free(dateien);
    // With one file allowed, only the first name is answered, and null if the list is empty.
    if (w->mehrere) ergebnis = liste;
    else if (!liste.empty()) ergebnis = liste[0];
  }
  // Drops the reference that gtk_file_chooser_native_new handed to datei_dialog.
  g_object_unref(dialog);
  try {
    w->antwort(wert(ergebnis));
  } catch (const std::exception&) {
    // A name that can't be dumped as JSON turns the whole answer into an error.
    w->antwort(fehler_text("JSON error: path contains invalid UTF-8 characters"));
  }
}

void datei_dialog(GtkWindow* fenster, bool speichern, const nlohmann::json& args, Antworter antwort) {
  nlohmann::json optionen = args.contains("options") && args["options"].is_object() ? args["options"] : nlohmann::json::object();
  // Folder and multiple choice apply to opening only; a save chooser ignores both.
  bool ordner = !speichern && schalter(optionen, "directory");
  bool mehrere = !speichern && schalter(optionen, "multiple");
  GtkFileChooserAction art = speichern ? GTK_FILE_CHOOSER_ACTION_SAVE
                             : ordner  ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                       : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string titel = text_oder(optionen, "title", speichern ? "Save" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(titel.c_str(), fenster, art, nullptr, nullptr);
  GtkFileChooser* wahl = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(wahl, mehrere);
  if (speichern) gtk_file_chooser_set_do_overwrite_confirmation(wahl, TRUE);
  filter_setzen(wahl, optionen);
  // For saving, the suggestion gives both the folder (through speicher_start) and the proposed
  // name; for opening it is used only when it is an existing directory.
  if (std::string start = text_oder(optionen, "defaultPath", ""); !start.empty()) {
    if (speichern) {
      gchar* name = g_path_get_basename(start.c_str());
      gtk_file_chooser_set_current_folder(wahl, speicher_start(start).c_str());
      gtk_file_chooser_set_current_name(wahl, name);
      g_free(name);
    } else if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(wahl, start.c_str());
    }
  }
  // Freed by wahl_beendet; the answer is sent only from there.
  auto* w = new Wahl{std::move(antwort), mehrere};
  g_signal_connect(dialog, "response", G_CALLBACK(wahl_beendet), w);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// The texts of the quit question for one state of what runs.
struct Fragetext {
  std::string text;
  std::string abbrechen;
  std::optional<std::string> ok;  // the confirming button's label, when not the question's own
};

// All six states: the quit question changes its texts only when the page supplies one for each.
constexpr Laufstand alle_laufstaende[] = {Laufstand::nichts,  Laufstand::tonsync,   Laufstand::pruefung,
                                          Laufstand::lesen,   Laufstand::abschluss, Laufstand::kopie};

// Owned by frage_beendet; `ok` and `abbrechen` are the strings answered for the two buttons.
struct Frage {
  GtkDialog* dialog;
  Antworter antwort;
  std::string ok;
  std::string abbrechen;
  // The quit question only: its texts for each state of what still runs.
  std::map<Laufstand, Fragetext> texte;
  std::function<Laufstand()> laufstand;
  std::optional<Laufstand> gezeigt;
  guint nachsehen = 0;  // the timeout that looks what still runs
};

// How often an open quit question looks what still runs.
constexpr guint nachsehen_ms = 250;

void frage_beendet(GtkDialog* dialog, gint antwort, gpointer p) {
  // The timeout is removed before the Frage is freed, so frage_nachsehen never runs on freed
  // memory.
  std::unique_ptr<Frage> f(static_cast<Frage*>(p));
  if (f->nachsehen) g_source_remove(f->nachsehen);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Any response but OK, closing the dialog included, answers the cancel label as it currently
  // reads.
  f->antwort(wert(antwort == GTK_RESPONSE_OK ? f->ok : f->abbrechen));
}

// The open quit question keeps saying what still runs. It stays open once
// nothing does (a click meant for its button then still lands on it), and
// says so: either answer is then safe.
gboolean frage_nachsehen(gpointer p) {
  auto* f = static_cast<Frage*>(p);
  GtkDialog* dialog = f->dialog;
  // The texts change only when the state differs from the one last shown; `at` can't miss, because
  // frage installs this timeout only with texts for all six states.
  const Laufstand stand = f->laufstand();
  if (f->gezeigt != stand) {
    f->gezeigt = stand;
    const Fragetext& t = f->texte.at(stand);
    g_object_set(dialog, "text", t.text.c_str(), nullptr);
    if (GtkWidget* knopf = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_CANCEL))
      gtk_button_set_label(GTK_BUTTON(knopf), t.abbrechen.c_str());
    // Only its label: the answer stays the question's own OK, which the page awaits.
    if (GtkWidget* knopf = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_OK))
      gtk_button_set_label(GTK_BUTTON(knopf), t.ok.value_or(f->ok).c_str());
    // The cancel answer follows the new label, while the OK answer keeps the question's own.
    f->abbrechen = t.abbrechen;
  }
  return G_SOURCE_CONTINUE;
}

std::optional<Fragetext> fragetext(const nlohmann::json& beenden, std::string_view stand) {
  auto it = beenden.find(stand);
  if (it == beenden.end() || !it->is_object()) return std::nullopt;
  // The cancel label defaults to "Cancel"; a missing okLabel leaves the question's OK label in
  // place.
  Fragetext t{text_oder(*it, "message", ""), text_oder(*it, "cancelLabel", "Cancel"), std::nullopt};
  if (auto ok = it->find("okLabel"); ok != it->end() && ok->is_string()) t.ok = ok->get<std::string>();
  return t;
}

void frage(GtkWindow* fenster, const nlohmann::json& args, Antworter antwort, std::function<Laufstand()> laufstand) {
  std::string text = text_oder(args, "message", "");
  std::string titel = text_oder(args, "title", "ovrel");
  std::string ok = text_oder(args, "okLabel", "OK");
  std::string abbrechen = text_oder(args, "cancelLabel", "Cancel");
  // Only "kind": "warning" gives the warning icon; anything else shows a question.
  GtkMessageType art = text_oder(args, "kind", "") == "warning" ? GTK_MESSAGE_WARNING : GTK_MESSAGE_QUESTION;
  GtkWidget* dialog = gtk_message_dialog_new(fenster, GTK_DIALOG_MODAL, art, GTK_BUTTONS_NONE, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), titel.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), abbrechen.c_str(), GTK_RESPONSE_CANCEL, ok.c_str(), GTK_RESPONSE_OK, nullptr);
  auto* f = new Frage{GTK_DIALOG(dialog), std::move(antwort), ok, abbrechen};
  // The state texts are used only when the caller gives a way to read the state.
  if (auto b = args.find("beenden"); b != args.end() && b->is_object() && laufstand) {
    for (Laufstand stand : alle_laufstaende)
      if (auto t = fragetext(*b, laufstand_name(stand))) f->texte.emplace(stand, std::move(*t));
    // With even one state's text missing, all are dropped and the question stays fixed.
    if (f->texte.size() == std::size(alle_laufstaende)) {
      f->laufstand = std::move(laufstand);
      for (const auto& [stand, t] : f->texte)
        if (text == t.text && stand != Laufstand::nichts) f->gezeigt = stand;
      f->nachsehen = g_timeout_add(nachsehen_ms, frage_nachsehen, f);
    } else {
      f->texte.clear();
    }
  }
  g_signal_connect(dialog, "response", G_CALLBACK(frage_beendet), f);
  gtk_widget_show(dialog);
}

void ziehen(GtkWindow* fenster) {
  GdkDisplay* anzeige = gtk_widget_get_display(GTK_WIDGET(fenster));
  GdkSeat* sitz = gdk_display_get_default_seat(anzeige);
  GdkDevice* zeiger = sitz ? gdk_seat_get_pointer(sitz) : nullptr;
  if (!zeiger) return;
  gint x = 0, y = 0;
  gdk_device_get_position(zeiger, nullptr, &x, &y);
  // Starts a window-manager move with button 1 at the pointer's current position. With no seat or
  // pointer nothing moves, yet shell_befehl still answers.
  gtk_window_begin_move_drag(fenster, 1, x, y, gtk_get_current_event_time());
}

}  // namespace

// These names are the keys looked up in the page's "beenden" object. A value outside the listed
// cases also falls through to "nichts".
std::string_view laufstand_name(Laufstand stand) {
  switch (stand) {
    case Laufstand::tonsync: return "tonsync";
    case Laufstand::pruefung: return "pruefung";
    case Laufstand::lesen: return "lesen";
    case Laufstand::abschluss: return "abschluss";
    case Laufstand::kopie: return "kopie";
    case Laufstand::nichts: break;
  }
  return "nichts";
}

std::string speicher_start(std::string_view vorschlag) {
  // "/home/u/clip.mov" gives "/home/u", used when it exists. "clip.mov" gives ".", which isn't
  // absolute, so the Documents folder is used if it exists, else the home folder.
  gchar* ordner = g_path_get_dirname(std::string(vorschlag).c_str());
  std::string start = ordner;
  g_free(ordner);
  if (g_path_is_absolute(start.c_str()) && g_file_test(start.c_str(), G_FILE_TEST_IS_DIR)) return start;
  const char* dokumente = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  if (dokumente && g_file_test(dokumente, G_FILE_TEST_IS_DIR)) return dokumente;
  return g_get_home_dir();
}

void shell_befehl(GtkWindow* fenster, const std::string& name, const nlohmann::json& args, Antworter antwort,
                  std::function<Laufstand()> laufstand) {
  // The dialogs answer later from their response handlers; the window commands answer null at
  // once.
  if (name == "plugin:dialog|open") return datei_dialog(fenster, false, args, std::move(antwort));
  if (name == "plugin:dialog|save") return datei_dialog(fenster, true, args, std::move(antwort));
  if (name == "plugin:dialog|message") return frage(fenster, args, std::move(antwort), std::move(laufstand));
  if (name == "plugin:window|start_dragging") {
    ziehen(fenster);
    return antwort(wert(nullptr));
  }
  if (name == "plugin:window|internal_toggle_maximize") {
    if (gtk_window_is_maximized(fenster)) gtk_window_unmaximize(fenster);
    else gtk_window_maximize(fenster);
    return antwort(wert(nullptr));
  }
  // Any other name is answered as unknown.
  antwort(unbekannt(name));
}

}  // namespace ovrel
