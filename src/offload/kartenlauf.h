// The walk every part of the program sees a card or card folder through:
// the same entries left out (hidden names, system folders, the top-level
// "ascmhl"), the same order, and the same "/" text form of relative paths.
//
// Everything here runs on the calling thread and only reads the file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace ovrel {

struct Laufeintrag {
  std::filesystem::path pfad;
  std::filesystem::file_status status;  // of the entry itself, links not followed
};

struct Lauffehler {
  std::filesystem::path pfad;  // where the walk failed
  std::error_code fehler;
};

struct Laufende {};

// A recursive walk through the filter: yields the walked folder first, then
// everything below it that passes, never following links.
class DateiLauf {
 public:
  // With `still`, folders that can't be opened are passed over silently.
  explicit DateiLauf(std::filesystem::path ordner, bool still = false);
  // The next entry that passes, a walk failure, or the end.
  std::variant<Laufeintrag, Lauffehler, Laufende> dateien_laufen();

 private:
  std::filesystem::path ordner_;
  bool still_;
  bool erster_ = true;
  bool ende_ = false;
  bool weiter_ = false;
  std::filesystem::recursive_directory_iterator it_;
};

// Files that are copied and compared: regular files only. Folders, links,
// FIFOs, sockets and device nodes are never opened.
bool ist_kartendatei(const std::filesystem::file_status& status);

// Orders relative or absolute paths component by component, each by its bytes.
bool pfad_kleiner(const std::filesystem::path& a, const std::filesystem::path& b);

// The regular files below `ordner`, sorted; walk failures are skipped.
std::vector<std::filesystem::path> dateien_sammeln(const std::filesystem::path& ordner);

// A folder's own name: its last component, trailing separators ignored;
// empty for a root.
std::filesystem::path eigener_name(const std::filesystem::path& ordner);

// True for "$recycle.bin" and "system volume information", ASCII case ignored.
bool ist_systemeintrag(std::string_view name);

// The components of a relative path as text joined with "/"; bytes that are
// not UTF-8 become U+FFFD.
std::string mhl_pfad(const std::filesystem::path& relativ);

}  // namespace ovrel
