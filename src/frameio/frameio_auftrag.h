// One Frame.io upload job and the channel that carries jobs to the upload
// worker. The channel is unbounded in practice (its capacity is the largest
// size), takes any number of senders and has one receiver; all its members
// are thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/kanal.h"

namespace ovrel {

struct FrameioDatei {
  std::filesystem::path pfad;
  std::uint64_t groesse = 0;
};

struct FrameioAuftrag {
  std::string oberordner;              // first folder level under the project's root
  std::string titel;                   // first part of the card's display name
  std::filesystem::path ordnerpfad;    // further folder levels
  std::vector<FrameioDatei> dateien;   // uploaded in this order
  std::vector<std::pair<std::string, std::string>> metadaten;  // field name, value
};

using FrameioKanal = Kanal<FrameioAuftrag>;

inline constexpr std::size_t frameio_kanal_groesse = std::numeric_limits<std::size_t>::max();

}  // namespace ovrel
