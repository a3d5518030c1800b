// The plain checksum lists in a card's folder: one file "{card folder}.{ext}"
// per chosen algorithm, in the line format of md5sum, sha1sum, … and xxhsum.
// Each line names its file from the card folder's parent, so that
// `md5sum -c "{card folder}/{card folder}.md5"` run there checks the copy.
//
// Every name is written as the card's own bytes, also one that is not
// UTF-8, so each tool opens the very file. A name holding a line feed is
// written in the GNU escaped form (the line starts with "\", and "\\", "\n"
// stand for a backslash and a line feed), so no file name can forge a line;
// in the lists for the GNU tools a backslash or a carriage return (written
// "\r", as md5sum does: it takes one at a line's end for the line ending)
// also makes the line escaped. xxhsum 0.8 reads no escapes: its lists keep a
// backslash and a carriage return as they are, and a line-feed name's
// escaped line is one it reports as improperly formatted. Lists are created
// exclusively: a copied card file of the same name stays; a file that
// already holds exactly the list (written by an earlier run of the same
// copy) counts as written.
// Thread-safe.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "offload/dateieintrag.h"
#include "platform/dateien.h"

namespace ovrel {

// The list's file extension: "md5", "sha1", … "c4".
std::string_view pruefsummen_endung(Pruefsumme p);

// One line "{digest}  {ordnername}/{path}\n", escaped where the name needs
// it; `gnu` for the md5sum/sha*sum lists, else the xxhsum rule.
std::string pruefsummen_zeile(std::string_view digest, std::string_view ordnername, std::string_view pfad,
                              bool gnu = true);

// The list of `p` for the records, or none when some record lacks that digest.
std::optional<std::string> pruefsummen_liste(std::span<const Dateieintrag> records, Pruefsumme p,
                                             std::string_view ordnername);

// The names of the lists the records fully carry, in algorithm order.
std::vector<std::string> pruefsummen_dateinamen(std::string_view ordnername, std::span<const Dateieintrag> records);

// Writes every list the records fully carry into `kartenordner`, in algorithm
// order; the first failure ends with "Couldn't write the checksum lists to
// {card folder}: {reason}".
std::expected<void, std::string> pruefsummen_listen_schreiben(const std::filesystem::path& kartenordner,
                                                              std::span<const Dateieintrag> records,
                                                              Dateisystem& ablage);

}  // namespace ovrel
