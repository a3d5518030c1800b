// The thumbnails of a card-log page that lie beside it as files, at
// {ordner}/{fingerprint}/{picture}: named by the entry and the clip, so that
// a page written again finds the pictures of the last one where it needs
// them. A picture still right is kept, a new one linked to its thumbnail (or
// copied where the file system has no hard links), a changed one replaced
// whole; after the page stands, `aufraeumen` removes what it no longer shows.
// Each entry's folder is listed once, when its first picture is placed.
//
// One object per page being written; it belongs to one thread.
#pragma once

#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dateien.h"

namespace ovrel {

class BilderAblage {
 public:
  // The thumbnails are {vorschau_ordner}/{fingerprint}/{picture}. Both
  // folders and the file system outlive the object.
  BilderAblage(Dateisystem& fs, std::filesystem::path vorschau_ordner, std::filesystem::path ordner);

  // Makes {ordner}/{fingerprint}/{vorschau} the thumbnail of that name and
  // notes it as shown. False when it can't stand there: a name that is not a
  // plain file name, no thumbnail, or a write that failed.
  bool ablegen(std::string_view fingerprint, std::string_view vorschau);

  // Removes everything in {ordner} that `ablegen` did not note; links are
  // removed, never followed.
  void aufraeumen();

  // What this page did to the pictures beside it.
  struct Zahlen {
    std::size_t geschrieben = 0;  // linked or copied, new or in place of a changed one
    std::size_t behalten = 0;     // already right
    std::size_t entfernt = 0;     // entries `aufraeumen` removed
  };
  const Zahlen& zahlen() const { return zahlen_; }

 private:
  // The entry folder being filled, listed once when first asked for: the
  // page shows an entry's clips one after the other, so only that entry's
  // listings are held, however many clips the page has.
  struct Eintragsordner {
    std::string fingerprint;
    std::unordered_map<std::string, std::uint64_t> vorhanden;  // pictures found there: name → inode
    std::unordered_map<std::string, std::uint64_t> quellen;    // its thumbnails, listed only when some are found
    bool ein_geraet = false;  // both folders on one file system, so equal inodes are one file
  };

  bool oeffnen(std::string_view fingerprint);
  // Leaves the entry folder being filled, noting what it held that the page
  // doesn't show (so far).
  void verlassen();
  bool noch_richtig(const std::string& vorschau, const std::filesystem::path& quelle,
                    const std::filesystem::path& ziel, bool& quelle_fehlt);
  bool hinlegen(const std::filesystem::path& quelle, const std::filesystem::path& ziel);

  Dateisystem& fs_;
  const std::filesystem::path vorschau_ordner_, ordner_;
  Eintragsordner aktuell_;
  bool offen_ = false;
  // Per entry folder made: the pictures shown from it, and those found there
  // that weren't shown when it was left.
  std::map<std::string, std::vector<std::string>, std::less<>> gezeigt_, uebrig_;
  Zahlen zahlen_;
};

// A single plain name: not empty, no folder separator, not "." or "..".
bool einfacher_name(std::string_view name);

}  // namespace ovrel
