// What the page may call through the bridge. The program's own commands are
// always open to the built-in page; a shell command ("plugin:<facility>|<name>")
// passes only when it is granted to the window "main" and the page is the
// built-in one. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace ovrel {

inline constexpr std::string_view shell_praefix = "plugin:";

// True for a name of the shell's own commands.
bool ist_shell_befehl(std::string_view name);

// Whether a shell command may run, called by the page in `fenster` served
// from the built-in assets (`lokal`).
bool shell_befehl_erlaubt(std::string_view name, std::string_view fenster, bool lokal);

// "Command {} not allowed by ACL" with the name as sent.
std::string acl_abgelehnt(std::string_view name);

}  // namespace ovrel
