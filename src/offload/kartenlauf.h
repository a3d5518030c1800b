// The walk every part of the program sees a card or card folder through:
// the same entries left out (hidden names, system folders, the top-level
// "ascmhl"), the same order, and the same "/" text form of relative paths.
//
// Everything here runs on the calling thread and only reads the file system,
// through `Dateisystem`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

struct Laufeintrag {
  std::filesystem::path pfad;
  std::filesystem::file_type art = std::filesystem::file_type::none;  // of the entry itself
};

struct Lauffehler {
  std::filesystem::path pfad;  // where the walk failed
  std::error_code fehler;
};

struct Laufende {};

// A recursive walk through the filter over `Dateisystem`: yields the walked
// folder first, then everything below it that passes, depth first, a folder
// before its contents, never following links. A folder that can't be listed
// ends the walk with a `Lauffehler` naming it.
class DateiLauf {
 public:
  // With `still`, folders that can't be opened for lack of permission are
  // passed over silently.
  DateiLauf(Dateisystem& fs, std::filesystem::path ordner, bool still = false);
  // The next entry that passes, a walk failure, or the end.
  std::variant<Laufeintrag, Lauffehler, Laufende> dateien_laufen();

 private:
  struct Ebene {
    std::filesystem::path ordner;
    std::vector<Ordnereintrag> eintraege;
    std::size_t naechster = 0;
  };
  // Lists `ordner` as the next level; a failure is returned (and ends the walk)
  // unless `still_` passes over it.
  std::optional<Lauffehler> betreten(const std::filesystem::path& ordner);

  Dateisystem& fs_;
  std::filesystem::path ordner_;
  bool still_;
  bool erster_ = true;
  bool ende_ = false;
  std::optional<std::filesystem::path> zu_betreten_;  // the folder yielded last, listed on the next call
  std::vector<Ebene> ebenen_;
};

// Files that are copied and compared: regular files only. Folders, links,
// FIFOs, sockets and device nodes are never opened.
bool ist_kartendatei(std::filesystem::file_type art);

// Orders relative or absolute paths component by component, each by its bytes.
bool pfad_kleiner(const std::filesystem::path& a, const std::filesystem::path& b);

// The regular files below `ordner`, sorted; a walk failure ends the list there.
std::vector<std::filesystem::path> dateien_sammeln(Dateisystem& fs, const std::filesystem::path& ordner);

// A folder's own name: its last component, trailing separators ignored;
// empty for a root.
std::filesystem::path eigener_name(const std::filesystem::path& ordner);

// True for "$recycle.bin" and "system volume information", ASCII case ignored.
bool ist_systemeintrag(std::string_view name);

// The components of a relative path as text joined with "/"; bytes that are
// not UTF-8 become U+FFFD.
std::string mhl_pfad(const std::filesystem::path& relativ);

}  // namespace ovrel
