// The card flow's copy and finish: the copy under the copy lock (queued while
// another card copies), the check of a folder source against its own ASC
// MHL, the documents on every destination, the final tile, the card log, the
// notification, eject, clips, the editing XML and sound sync.
//
// Runs on the card thread. The copy lock and the keep-awake guard are
// released on every path, exceptions included.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/kartenfluss/durchgang.h"

namespace ovrel {

// The application's version text, as documents and ASC MHL record it.
std::string_view programm_version();

// A folder source's card folders that carry their own ASC MHL, relative to
// it; none for a card.
std::vector<std::filesystem::path> eigene_mhl_ordner(const KartenDurchgang& lauf);
// The files those folders' generations list, which the copy takes along
// though its walk leaves them out (hidden ones); none without such folders.
std::vector<std::filesystem::path> gelistete_dazu(const KartenDurchgang& lauf,
                                                  const std::vector<std::filesystem::path>& eigene);

// The clips of the card folder on the main drive (`lauf.ordner.haupt`) into
// `lauf.eintrag` with what `vorlauf` (may be null) read ahead, their reading
// shown on the final tile `zustand` (not on an "Already saved" one, which
// copies nothing), then `endmeldung` again, followed by how
// many clips have no metadata when there are any (and why), and how many
// have no thumbnail because ffmpeg hung (the tile's last message, which it
// answers); then the editing XML when the project asks for it, its notice
// naming the tool that left clips unread rather than the card.
// The tile keeps `grund` (kachelgrund). Stores nothing.
std::string clips_und_xml(KartenDurchgang& lauf, Kachelzustand zustand, std::string endmeldung, ClipVorlauf* vorlauf,
                          std::string_view grund = {});

// Runs to the end of the card; the source's record is gone when it returns.
void karte_kopieren_abschliessen(KartenDurchgang& lauf);

}  // namespace ovrel
