// The open files of the Linux `Dateisystem`: reads that may go past the file
// cache, and writes through the cache or, where asked, of aligned blocks
// straight to the medium. For
// platform/linux/dateien.cpp only. An open file belongs to one thread.
#pragma once

#include <memory>

#include "platform/dateien.h"

namespace ovrel {

// Takes ownership of `fd`. With `direkt` the descriptor was opened O_DIRECT;
// `vom_medium` false: its reads may come from a cache all the same.
std::unique_ptr<LeseDatei> lese_datei(int fd, bool direkt, bool vom_medium = true);
// The same for a descriptor whose O_DIRECT didn't take: plain reads with the
// file's cached pages dropped first.
std::unique_ptr<LeseDatei> lese_datei_ohne_direkt(int fd, bool vom_medium = true);
// Takes ownership of `fd`; with `direkt` aligned blocks bypass the cache.
std::unique_ptr<SchreibDatei> schreib_datei(int fd, bool direkt);

}  // namespace ovrel
