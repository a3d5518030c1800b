// The open files of the Linux `Dateisystem`: reads that may go past the file
// cache, and writes through the cache that are flushed to the medium when a
// file is finished. For platform/linux/dateien.cpp only. An open file belongs to one thread.
#pragma once

#include <memory>

#include "platform/dateien.h"

struct stat;

namespace ovrel {

// What `stat` says of an entry (platform/linux/dateien.cpp).
Dateistatus status_aus(const struct stat& st);
// The status of `pfad` below the folder `ordner` (or of `ordner` itself with
// an empty `pfad` and AT_EMPTY_PATH), as `fstatat` with `flags` would give it.
std::expected<Dateistatus, std::error_code> status_lesen(int ordner, const char* pfad, int flags);

// Takes ownership of `fd`, opened for reads through the file cache.
std::unique_ptr<LeseDatei> lese_datei(int fd);
// Takes ownership of `fd`, opened O_DIRECT to be read from its medium;
// `vom_medium` false: its reads may come from a cache all the same.
std::unique_ptr<LeseDatei> direkt_lese_datei(int fd, bool vom_medium);
// The same for a descriptor whose O_DIRECT didn't take: plain reads with the
// file's cached pages dropped first.
std::unique_ptr<LeseDatei> lese_datei_ohne_direkt(int fd, bool vom_medium);
// Takes ownership of `fd`; writes go through the file cache and are put on
// the medium when the file is finished.
std::unique_ptr<SchreibDatei> schreib_datei(int fd);

}  // namespace ovrel
