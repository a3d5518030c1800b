// Reading a file past the file cache with several requests in flight: a
// card reader on a fast bus (CFexpress, NVMe, a RAID) only reaches its speed
// when it is asked for more than one block at a time. The whole blocks of a
// large file are read at once by up to `lesetiefe` helper threads, each on a
// handle of its own, and handed on in order; the file's last block, and any
// bytes beyond the size it had when opened, are read by the caller's handle
// as before, so the end of a file is found the same way either way.
//
// `tief_lesen` belongs to the calling thread; it waits for its helpers before
// it returns or throws.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "offload/blockvorrat.h"
#include "platform/dateien.h"

namespace ovrel {

// Requests in flight within one large file.
inline constexpr std::size_t lesetiefe = 4;

// Reads `datei` (opened past the cache from `pfad`, at its start) to its end
// and hands each block, in order, to `weiter`, which returns false to stop.
// `vorrat` must hold at least `tiefe` buffers. Gives the first read error; a
// helper that can't be started or whose read comes back short or failed
// leaves the rest to `datei`, which reads on from the last block handed on.
std::expected<void, std::error_code> tief_lesen(Dateisystem& fs, const std::filesystem::path& pfad,
                                                LeseDatei& datei, Blockvorrat& vorrat, std::size_t tiefe,
                                                const std::function<bool(std::shared_ptr<Block>)>& weiter);

}  // namespace ovrel
