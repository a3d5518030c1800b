// The one path of every notification: the companion link always gets it,
// the desktop shows it while the `notifications` setting is on. Never fails
// its caller and never changes the work that raised it. Safe from any thread;
// the settings lock is held only while the switch is read.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string_view>
#include <string>

#include "app/anwendung.h"
#include "app/app_state.h"

namespace ovrel {

inline constexpr const char* test_mitteilung_titel = "Notifications are on";
inline constexpr const char* test_mitteilung_text =
    "ovrel will let you know when cards are verified or need attention.";

void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text);

// The same, handing the notification to `companion` instead of the link (tests).
using CompanionWeg = std::function<void(const std::string& titel, const std::string& text)>;
void mitteilen(AppState& app, Anwendung& anwendung, const std::string& titel, const std::string& text,
               const CompanionWeg& companion);

// `mitteilen` bound to the state and the handle, for the workers below app.
std::function<void(std::string_view, std::string_view)> mitteilen_mit(std::shared_ptr<AppState> app,
                                                                      Anwendung& anwendung);

// Shows the fixed test notification at once, whatever the setting says, and
// hands nothing to the companion link; the service's error text on failure.
std::expected<void, std::string> mitteilung_test(Anwendung& anwendung);

}  // namespace ovrel
