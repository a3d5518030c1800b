// The sound-sync run after a card is saved: pairs each clip with its sound
// (by timecode, then by waveform for the rest) among the clips and sound
// files of this card and of the production's earlier verified cards, notes
// every pair in the card log, writes the synced XML and tells the page
// through "notice" events, each naming the card it is about as its tile
// does: the outcome names the run's card and counts the clips no sound file
// met ("· 12 clips without sound"); a clip not synced for a known cause is
// told of by its card and cause instead (ursachen.h): no sound of its day is
// in yet, or its timecode meets only sound of another day while its day's
// sound is in (the camera's date is off). Where the run hands its findings to
// an `Ursachen` that tells them later, the clips no sound file met are told
// of there too, by their own card, instead of counted in the outcome. No
// media file is created or changed.
//
// A clip is noted as synced only together with the XML that carries it, and
// is in one synced XML: a run leaves this card's clips that another card's
// run has synced as they are. A run that ExifTool's time limit cuts short
// (its files "could not be read in time") writes nothing, stores no record
// of what it read and is kept as open (offene_syncs.h): the next card's run
// takes it up first, and the program's next start. A run is kept as open
// from its beginning to its end, so one the process ends before it is done
// (the program quit while its decode hung) is taken up the same way.
//
// A run costs one shoot day, not the whole production: each card is walked
// and probed once and its files' records kept; an earlier card's files take
// part only when they can meet one of this card's (kann_treffen: a day and
// the days beside it), and clips an earlier run has matched are left as they
// are. Only the sound files that can meet a clip still unmatched are
// decoded, and every file's envelope is kept, so that a file is decoded at
// most once per production. A sound file's note names every clip synced to
// it, by this run or an earlier one (ton_paare.h; rebuilt from the card
// log's notes when its record is lost). All are kept in "Tonsync" beside
// log.json.
//
// A timecode match the days don't agree with (a camera clock a day off, or a
// clip of the next day at the same time of day whose own sound hasn't come
// yet) is taken only when the waveform pass places the clip in the same
// sound file within a second; else the waveform's match, if any, stands.
//
// Runs on the calling thread; probing, decoding and correlation spread over
// all cores. The card log's lock is held only twice, briefly: to read the
// earlier cards and to write the notes and save log.json.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/ereignisse.h"
#include "detect/werkzeuge.h"
#include "base/nachgeladen.h"
#include "log/logbuch.h"
#include "platform/dateien.h"
#include "tonsync/ursachen.h"

namespace ovrel {

// The shared card log (AppState's `entries`) and the path of log.json.
struct Kartenlog {
  Nachgeladen<Logbuch>& eintraege;
  std::filesystem::path datei;
};

// One run for the card copied into `kartenordner` (its entry's dest_a),
// filed as `kartenlabel` ("{name} Card {nn}"). The synced XML goes into
// `ausgabe_ordner` (schnitt_ordner of the production) when `schnitt_xml` is
// on. A stop requested through `halt` (the program ends) ends the run at its
// next step without notes, XML or notice, and keeps it as open: the next
// start runs it again. Never fails towards the caller and never throws.
// The open runs come first. `werkzeuge`, when given, are the tools that hung
// on the card (from its recognition on): none of them is started again for
// its files, and a tool that hangs in its run is marked there.
//
// Every tool is held to the base limit without an answer (werkzeuge.h), the
// sound decode too: once ffmpeg hung in a run, no sound of it is decoded
// any more, and the run says its sound "could not be read in time" and is
// kept as open, as one ExifTool cut short.
void ton_sync(const Kartenlog& log, Ereignisse& ereignisse, std::string_view production, bool schnitt_xml,
              const std::filesystem::path& kartenordner, std::string_view kartenlabel,
              const std::filesystem::path& ausgabe_ordner, Dateisystem& fs, std::stop_token halt = {},
              std::shared_ptr<Werkzeugsperre> werkzeuge = {}, Ursachen* ursachen = nullptr);

// Keeps the run of `ton_sync` with these values as open without running it:
// a sync the program's end dropped before it began. Never throws.
void ton_sync_aufschieben(const Kartenlog& log, std::string_view production, bool schnitt_xml,
                          const std::filesystem::path& kartenordner, std::string_view kartenlabel,
                          const std::filesystem::path& ausgabe_ordner, Dateisystem& fs);

// Runs the open ones, in card folder order; the program's start does.
void ton_sync_nachholen(const Kartenlog& log, Ereignisse& ereignisse, Dateisystem& fs, std::stop_token halt = {},
                        Ursachen* ursachen = nullptr);

}  // namespace ovrel
