// One running program per data folder: a lock on the file "ovrel.lock" in the
// folder, held for as long as the `OrdnerSperre` lives and let go by the
// system when the process ends, however it ends. A second process (or a
// second open of the lock in this one) is refused while the first holds it.
// One owner; not shared between threads.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace ovrel {

class OrdnerSperre {
 public:
  explicit OrdnerSperre(int fd) : fd_(fd) {}
  ~OrdnerSperre();
  OrdnerSperre(OrdnerSperre&& andere) noexcept : fd_(andere.fd_) { andere.fd_ = -1; }
  OrdnerSperre& operator=(OrdnerSperre&&) = delete;
  OrdnerSperre(const OrdnerSperre&) = delete;

 private:
  int fd_;
};

// The name of the lock file in the data folder.
inline constexpr const char* sperrdatei_name = "ovrel.lock";

// Takes the lock of the existing folder `ordner`. Errors, one line: "ovrel is
// already running with the data folder {ordner} – switch to its window, or
// end it before starting again", or "{lock file}: {system text}".
std::expected<OrdnerSperre, std::string> ordner_sperren(const std::filesystem::path& ordner);

}  // namespace ovrel
