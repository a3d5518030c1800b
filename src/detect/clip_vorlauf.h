// Reads the ExifTool metadata of a card's clips while the card is still
// being copied: each clip file is read from its copy on the main drive as
// soon as every copy of it is verified, so that little is left to read when
// the copy is through. Frame sequences wait for the clip list, which reads
// only their first frame.
//
// While the copy goes on, up to half as many ExifTool runs as `prozesse`
// read whole batches of `stapel` files, each at low CPU and I/O priority so
// the copy keeps its pace; once it is through (`kopie_durch`), what is left
// is spread over all of them. Each thread keeps one ExifTool running for all
// its runs (clip_exif.h). A run whose ExifTool fails leaves its files
// unread: the clip list reads them again. Each run has the limits of
// `exiftool_grenzen` from `grundzeit` (werkzeuge.h); once one has run past
// its time limit, no run starts any more, what is queued or still comes is
// dropped, and the card's `Werkzeugsperre` (`werkzeuge`) keeps the clip list
// from starting ExifTool again.
//
// `verifiziert` and `kopie_durch` may be called from any thread;
// `abschliessen` once, from one. Destroying the object drops what is queued and waits for the runs
// under way.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "detect/clip_exif.h"
#include "detect/werkzeuge.h"
#include "platform/prozess.h"

namespace ovrel {

class ClipVorlauf {
 public:
  // `kartenordner`: the card folder on the main drive. `prozesse`: ExifTool
  // runs at once (0: one per core).
  ClipVorlauf(const std::filesystem::path& kartenordner, ProzessBefehl exiftool, std::size_t prozesse = 0,
              std::size_t stapel = 200, std::chrono::milliseconds grundzeit = werkzeug_grundzeit);
  ~ClipVorlauf();
  ClipVorlauf(const ClipVorlauf&) = delete;
  ClipVorlauf& operator=(const ClipVorlauf&) = delete;

  // A file whose copies are all verified, relative to the card folder; a
  // file the clip list would not read through ExifTool is ignored.
  void verifiziert(const std::filesystem::path& relativ);

  // The copy is through: no more files come, and what is queued is spread
  // over every run from now on.
  void kopie_durch();

  // Reads what is still queued, spread over every run, waits for all of it
  // and hands over the answers. `fertig` gets the answers given so far,
  // first all at once, then each run's as it ends: one call at a time, on
  // this thread or a run's, while the object's lock is held (it must not
  // call back into the object). Files reported after this are ignored.
  ExifAntworten abschliessen(const std::function<void(const ExifAntworten&)>& fertig = {});

  // The tools that hung on this card, for the clip list to go by. Thread-safe.
  Werkzeugsperre& werkzeuge() { return *werkzeuge_; }
  // Goes by the card's own record of the tools that hung (from its
  // recognition on) from now on: called before the first file comes.
  void werkzeuge_teilen(std::shared_ptr<Werkzeugsperre> werkzeuge);

 private:
  void arbeiten();
  void melden(const ExifAntworten& antworten);  // under mutex_, fertig_ set
  // Under mutex_: one thread more where every one is busy and work waits; or one more at any rate.
  void laeufe_starten();
  void laeufe_starten_erzwungen();
  void durch();  // under mutex_: what `kopie_durch` does
  bool genug() const;  // under mutex_: whether a run is to start

  const std::filesystem::path karte_;
  const ProzessBefehl exiftool_;
  const std::size_t prozesse_;
  const std::chrono::milliseconds grundzeit_;
  std::size_t nebenher_;  // runs at once while the copy goes on
  std::size_t stapel_;
  std::shared_ptr<Werkzeugsperre> werkzeuge_ = std::make_shared<Werkzeugsperre>();

  std::mutex mutex_;
  std::condition_variable signal_;
  std::deque<std::filesystem::path> warteschlange_;
  ExifAntworten antworten_;
  std::size_t laufend_ = 0;  // runs under way
  std::size_t lebend_ = 0;   // threads that haven't ended
  bool abschluss_ = false;
  bool ende_ = false;
  std::function<void(const ExifAntworten&)> fertig_;
  std::vector<std::jthread> faeden_;
};

}  // namespace ovrel
