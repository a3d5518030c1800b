// Folder backup and retry: the two commands that start the card flow on a
// source the drive watcher did not bring. `ordner_sichern` backs up folders
// exactly like cards, each on a card thread of its own; `wiederholen` starts
// a card again by its fingerprint, and the flow then continues where the
// earlier run stopped.
//
// Both run on the shell's main thread and return once the threads are
// started; each takes one AppState lock at a time. Giving a source its
// running record before its thread starts is what keeps a second starter
// (the watcher, a second call) from giving it a second thread.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/befehle/befehl.h"
#include "karte/kartenquelle.h"
#include "platform/laufwerke.h"

namespace ovrel {

// The kind of an added folder: a card folder when it holds an "ascmhl"
// folder or looks like a camera or recorder card, else a plain folder.
Kartenquelle ordner_art(const std::filesystem::path& ordner, Dateisystem& ablage);

// Starts a card thread for each folder of `pfade` in order, skipping those
// that already have one. "Open a project first" without an open project;
// "{} is not a folder" for the first path that isn't one (the folders before
// it are started, those after it are not looked at).
std::expected<void, std::string> ordner_sichern(AppState& app, const std::vector<std::string>& pfade,
                                                const KartenStarter& starten);

// Starts the card of `fingerprint` again from the source it last ran from.
// Refusals: "Insert the card or add the folder again – ovrel continues where
// it stopped" for a fingerprint not seen since the start, "Connect {} again
// first" when the source is gone, "{} is already running".
std::expected<void, std::string> wiederholen(AppState& app, const std::string& fingerprint,
                                             const KartenStarter& starten);

}  // namespace ovrel
