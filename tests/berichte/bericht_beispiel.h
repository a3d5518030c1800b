// A production's card log for the report tests: two operators and a name
// that must stay text, verified, single-copy, failed and running entries,
// clips with and without thumbnails, sizes, rates and sync notes. Also a
// fixed clock in a fixed zone for the creation lines.
#pragma once

#include <stdlib.h>
#include <time.h>

#include <chrono>

#include "berichte/bericht_daten.h"

namespace ovrel::test {

// 2025-03-01 14:05:09 in the zone "UTC-1" (13:05:09 UTC).
inline std::chrono::system_clock::time_point feste_zeit() {
  // Sets the process time zone to the POSIX TZ string "UTC-1" and reloads it, which affects the
  // whole process. In POSIX notation "UTC-1" is one hour east of UTC, so 13:05:09 UTC shows
  // locally as 14:05:09.
  setenv("TZ", "UTC-1", 1);
  tzset();
  // The time point itself is in UTC: sys_days counts days from the epoch, and 13:05:09 is added to
  // that day.
  return std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::hours{13} +
         std::chrono::minutes{5} + std::chrono::seconds{9};
}

// Builds a Clip in aggregate order, so the arguments must follow the member order of Clip. The
// thumbnail defaults to none and the sync note to empty.
inline Clip clip(std::string name, double dauer, std::uint32_t breite, std::uint32_t hoehe, double fps,
                 std::string codec, std::string timecode, std::optional<std::string> vorschau = {},
                 std::string sync = {}) {
  return Clip{std::move(name), dauer, breite, hoehe, fps, std::move(codec), std::move(timecode),
              std::move(vorschau), std::move(sync)};
}

inline Entry beispiel_eintrag(std::string kameramann, std::uint32_t karte) {
  Entry e;
  e.production = "Dune & Co";
  // Each card number gives its own fingerprint: card 10 ends in "20", card 7 in "17".
  e.fingerprint = "00112233445566" + std::to_string(10 + karte);
  e.kameramann = std::move(kameramann);
  e.card_no = karte;
  e.status = Kartenstatus::verifiziert();
  e.started = "2025-03-01 09:00:00";
  e.finished = "2025-03-01 09:40:12";
  return e;
}

inline BerichtDaten beispiel_daten() {
  BerichtDaten d;
  d.production = "Dune & Co";
  d.benennung = Benennung::Operator;
  // The leading spaces, the markup, the quotes and the blank trailing lines test that the note is
  // trimmed and escaped on the page.
  d.notiz = "  Day 3 <b>night</b> shoot\nCall \"Ann\" for the drives\n\n";
  d.haupt_laufwerk = "/mnt/A";
  d.sicherungs_laufwerke = {"/mnt/B"};

  Entry bert10 = beispiel_eintrag("Bert", 10);
  bert10.device = "ARRI ALEXA 35 \u00b7 SN 12345";
  bert10.folder = "/mnt/A/Dune & Co/Bert/Bert_Card 10";
  bert10.dest_a = "/mnt/A";
  bert10.backups = {"/mnt/B", "/mnt/C"};
  bert10.files = 120;
  // The size is in decimal bytes; the reports show it as "256.0 GB".
  bert10.bytes = 256'000'000'000;
  bert10.pruefsummen = {Pruefsumme::Md5};
  bert10.sha256 = true;
  // The second clip has no duration, width or rate and the third no height, which exercises the
  // empty-field paths; only the first and third clips name a thumbnail.
  bert10.clips = {
      clip("A001C001.mov", 61.5, 3840, 2160, 25, "ProRes 422 HQ", "10:00:00:00", "0001.jpg", "A001.wav \u00b7 timecode"),
      clip("Clips/A001C002.mov", 0, 0, 1080, 0, "", ""),
      clip("A001C003.mov", 3599.4, 1920, 0, 29.97, "H.264", "", "0003.jpg"),
  };

  Entry bert2 = beispiel_eintrag("Bert", 2);
  bert2.device = "Label \"B\" <cam>";
  bert2.folder = "/mnt/A/Dune & Co/Bert/Bert_Card 02, take \"2\"";
  bert2.dest_a = "/mnt/A";
  bert2.files = 4;
  bert2.bytes = 999;
  bert2.pruefsummen = {Pruefsumme::Md5};

  // An operator name made of markup, which every report has to show as text.
  Entry skript = beispiel_eintrag("<script>alert(1)</script>", 7);
  skript.device = "Sony FX6";
  // A folder starting with "=" that a spreadsheet would run as a formula; the CSV test expects a
  // leading apostrophe for it.
  skript.folder = "=HYPERLINK(\"http://x\")";
  skript.dest_a = "/mnt/A";
  skript.dest_b = "/mnt/B";
  skript.files = 3;
  skript.bytes = 1000;
  skript.status = Kartenstatus::fehler("Disk full, stopped");
  skript.finished = "";
  skript.clips = {clip("C0001.MP4", 3700, 1920, 1080, 50, "XAVC", "", {}, "")};

  Entry anna = beispiel_eintrag("anna", 1);
  anna.device = "Zoom F8n";
  // A folder starting with "-", which a spreadsheet also takes as the start of a formula.
  anna.folder = "-anna";
  anna.dest_a = "/mnt/A";
  anna.files = 8;
  anna.bytes = 5'500'000;
  anna.status = Kartenstatus::laeuft();
  anna.finished = "";

  // The entries are listed out of sorted order; the CSV output shows them sorted as the script
  // card, Bert 2, Bert 10, anna.
  d.entries = {bert10, skript, anna, bert2};
  return d;
}

}  // namespace ovrel::test
