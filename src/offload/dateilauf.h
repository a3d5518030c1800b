// The walk every part of the program sees a card or card folder through, over
// `Dateisystem`: the entries kartenlauf.h's rules leave out are skipped with
// all below them, links below the walked folder are never followed.
//
// A `DateiLauf` belongs to one thread; it only reads the file system.
// `dateiliste_lesen` asks the files' status on all cores; the `Dateisystem`
// must be safe to use from several threads.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "offload/kartenlauf.h"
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

// Whether the walk enters the ASC MHL history folder `ascmhl` (a folder of
// that name at any depth). Without one, the walk is a card's: only the
// walked folder's own "ascmhl" is left out, whatever it is.
using HistorieBetreten = std::function<bool(const std::filesystem::path& ascmhl)>;

// A recursive walk through the filter over `Dateisystem`: yields the walked
// folder first, then everything below it that passes, depth first, a folder
// before its contents, never following links below the walked folder (a
// walked folder given as a link to a folder is walked as that folder). A folder that can't be listed
// ends the walk with a `Lauffehler` naming it.
class DateiLauf {
 public:
  // With `still`, folders that can't be opened for lack of permission are
  // passed over silently. With `historie`, a walk over many card folders
  // (a production folder) asks it for every "ascmhl" folder instead.
  DateiLauf(Dateisystem& fs, std::filesystem::path ordner, bool still = false, HistorieBetreten historie = {});
  // The next entry that passes, a walk failure, or the end.
  std::variant<Laufeintrag, Lauffehler, Laufende> dateien_laufen();
  // Whether the walk passed a folder over (see `still`).
  bool uebergangen() const { return uebergangen_; }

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
  HistorieBetreten historie_;
  bool erster_ = true;
  bool ende_ = false;
  bool uebergangen_ = false;
  std::optional<std::filesystem::path> zu_betreten_;  // the folder yielded last, listed on the next call
  std::vector<Ebene> ebenen_;
};

// The regular files below `ordner`, sorted; a walk failure ends the list there.
std::vector<std::filesystem::path> dateien_sammeln(Dateisystem& fs, const std::filesystem::path& ordner);

// One walk of a card shared by the steps that look at its files before the
// copy: the files `dateien_sammeln` lists and what `ziel_status` said of
// each (none when it couldn't be read), and whether the walk saw the whole
// folder (no folder passed over, no failure ending it).
struct Dateiliste {
  std::filesystem::path ordner;
  std::vector<std::filesystem::path> dateien;
  std::vector<std::optional<Dateistatus>> status;  // one per file
  bool vollstaendig = true;
};
Dateiliste dateiliste_lesen(Dateisystem& fs, const std::filesystem::path& ordner);

}  // namespace ovrel
