// Stand-in declarations until the WAVE reader lands; removed at the merge.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
namespace ovrel {
struct WaveInfo {
  std::string originator, originator_reference, ixml, origination_date;
  std::uint64_t time_reference = 0, data_size = 0;
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0, block_align = 0;
  bool has_bext = false;
};
std::optional<WaveInfo> wave_lesen(const std::filesystem::path& pfad);
std::optional<std::pair<std::filesystem::path, WaveInfo>> tonkarte_finden(const std::filesystem::path& pfad);
std::optional<std::string> clipname_kamera_id(const std::filesystem::path& pfad);
}  // namespace ovrel
