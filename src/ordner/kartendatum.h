// The shooting date of a card: the local date of its earliest media file;
// and the local day of an instant as the folder names write it. Only reads
// the disk (through the given `Dateisystem`); safe from any thread.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/dateien.h"

namespace ovrel {

// "%Y-%m-%d" of the earliest modification time among the card's clip and
// sound files (hidden and system names left out, links not followed,
// unreadable entries skipped), in local time; `jetzt`'s date when there is
// none.
std::string kartendatum(const std::filesystem::path& quelle,
                        std::chrono::system_clock::time_point jetzt,
                        Dateisystem& fs);

// The day of `zeit` in the machine's time zone.
std::chrono::sys_days lokaler_tag(std::chrono::system_clock::time_point zeit);

// A day as "%Y-%m-%d".
std::string datum_text(std::chrono::sys_days tag);

}  // namespace ovrel
