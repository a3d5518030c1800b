// The folder preview line and the example card paths that the page shows
// while a template is edited. Both check the template first and render it on
// made-up card values, exactly as the card flow would. Pure and thread-safe.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "config/projekt.h"

namespace ovrel {

// The preview card's folder levels joined by " / ", e.g. "Ilvy / Ilvy_Card 01",
// or the template check's text. `heute` is the local date of the preview.
std::expected<std::string, std::string> ordner_vorschau(std::string_view vorlage, std::string_view projekt,
                                                        Benennung benennung, std::chrono::sys_days heute);

// Five example paths "Project/level/…/card folder" for two names, two
// shooting days and card numbers counted per name, or the check's text.
std::expected<std::vector<std::string>, std::string> ordner_beispiele(std::string_view vorlage,
                                                                      std::string_view projekt,
                                                                      Benennung benennung,
                                                                      std::chrono::sys_days heute);

}  // namespace ovrel
