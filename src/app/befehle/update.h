// The page's update and feedback commands: `update_pruefen` and
// `update_installieren` (is a newer release published; download, verify,
// install and restart), `feedback_info` (the footer below the user's words)
// and `feedback_senden` (post an idea or problem report to the maker).
//
// They keep no state. `update_installieren` reads only whether a card runs
// (`karten_laufen`), twice, each time under its lock for just that moment; nothing is
// locked while fetching, verifying or installing. Every function blocks on
// the network (bounded by its time limits) except `feedback_info`; all are
// safe from any thread.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/app_state.h"
#include "platform/dateien.h"
#include "update/feedback.h"
#include "update/updater.h"

namespace ovrel {

// What the commands work with: the maker's web service, this program's file
// and how it starts again. The defaults are the program's own; tests give
// local servers, a copy of a program and a recorder.
struct UpdateUmfeld {
  std::string version;  // the application's version
  UpdaterEinstellungen updater = hersteller_updater();
  FeedbackZiel feedback = hersteller_feedback();
  Dateisystem* ablage = &system_dateisystem();
  std::filesystem::path programm;  // the executable an update replaces
  // Starts `programm` in place of this process; returns only on failure, with its text.
  std::function<std::string(const std::filesystem::path&)> neu_starten;

  static UpdaterEinstellungen hersteller_updater();
  static FeedbackZiel hersteller_feedback();
};

// The running program's surroundings: the maker's service (see dienst_adressen.h), the process's own
// executable and a restart that replaces the process.
UpdateUmfeld update_umfeld(std::string version);

// The newer release as {"notes": text or null, "version": text}, or null
// (both as compact JSON text); the updater's failure text otherwise.
std::expected<std::string, std::string> update_pruefen(const UpdateUmfeld& umfeld);

// Downloads, verifies and installs the newest release, then starts the
// program again, so it returns only with a failure text: a card source is
// running ("A card is being saved – …", nothing fetched), "ovrel is up to
// date", the updater's text, or "Update installed – it starts the next time
// you open ovrel." when a card started meanwhile.
std::string update_installieren(AppState& app, const UpdateUmfeld& umfeld);

// "—\novrel {version} · Linux {distribution}", the distribution as its
// os-release names it ("unknown" when it can't be read).
std::string feedback_info(std::string_view version);

// Posts the feedback (see feedback_post); an exception inside becomes its text.
std::expected<void, std::string> feedback_senden(const UpdateUmfeld& umfeld, std::string_view art,
                                                 std::string_view text, std::string_view email);

}  // namespace ovrel
