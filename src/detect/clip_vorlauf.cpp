#include "detect/clip_vorlauf.h"

#include <algorithm>
#include <optional>

#include "base/parallel.h"
#include "detect/clip_werte.h"
#include "detect/medien_filter.h"
#include "platform/prioritaet.h"

namespace ovrel {

ClipVorlauf::ClipVorlauf(const std::filesystem::path& kartenordner, ProzessBefehl exiftool, std::size_t prozesse,
                         std::size_t stapel, std::chrono::milliseconds grundzeit)
    : karte_(clip_kartenordner(kartenordner)),
      exiftool_(std::move(exiftool)),
      prozesse_(prozesse ? prozesse : kerne()),
      grundzeit_(grundzeit),
      nebenher_(std::max<std::size_t>(1, prozesse_ / 2)),
      stapel_(std::max<std::size_t>(stapel, 1)) {}

ClipVorlauf::~ClipVorlauf() {
  {
    std::lock_guard sperre(mutex_);
    ende_ = true;
    warteschlange_.clear();
  }
  signal_.notify_all();
  faeden_.clear();  // joins
}

void ClipVorlauf::werkzeuge_teilen(std::shared_ptr<Werkzeugsperre> werkzeuge) {
  if (!werkzeuge) return;
  std::lock_guard sperre(mutex_);
  werkzeuge_ = std::move(werkzeuge);
}

void ClipVorlauf::verifiziert(const std::filesystem::path& relativ) {
  try {
    if (!ist_aufnahmedatei(relativ) || ist_sequenzbild(relativ)) return;
    std::lock_guard sperre(mutex_);
    if (abschluss_ || ende_ || werkzeuge_->exiftool_gesperrt()) return;
    warteschlange_.push_back(karte_ / relativ);
    laeufe_starten();
    signal_.notify_one();
  } catch (...) {
    // Left to the clip list.
  }
}

void ClipVorlauf::laeufe_starten() {
  // A thread more only while every one there is busy and work waits.
  if (lebend_ >= (abschluss_ ? prozesse_ : nebenher_) || laufend_ < lebend_ || !genug()) return;
  laeufe_starten_erzwungen();
}

void ClipVorlauf::laeufe_starten_erzwungen() {
  try {
    faeden_.emplace_back([this] { arbeiten(); });
    ++lebend_;
  } catch (...) {
    // No thread to be had: the ones there, or the clip list, read the files.
  }
}

void ClipVorlauf::melden(const ExifAntworten& antworten) {
  try {
    fertig_(antworten);
  } catch (...) {
  }
}

bool ClipVorlauf::genug() const {
  // While the copy runs, only whole batches: a run's start costs as much as reading a hundred files.
  return abschluss_ ? !warteschlange_.empty() : warteschlange_.size() >= stapel_;
}

void ClipVorlauf::arbeiten() {
  thread_niedrig_einstufen();
  // Ended after the lock is given up: ExifTool takes a moment to quit.
  std::optional<ExifSitzung> exiftool;
  std::unique_lock sperre(mutex_);
  try {
    exiftool.emplace(exiftool_, grundzeit_);
    for (;;) {
      signal_.wait(sperre, [this] { return ende_ || abschluss_ || genug(); });
      if (ende_ || warteschlange_.empty() || werkzeuge_->exiftool_gesperrt()) break;
      // Once the copy is through, what is left is shared out over every run.
      std::size_t anzahl =
          abschluss_ ? std::max<std::size_t>(50, (warteschlange_.size() + prozesse_ - 1) / prozesse_) : stapel_;
      anzahl = std::clamp<std::size_t>(anzahl, 1, std::min(stapel_, warteschlange_.size()));
      std::vector<std::filesystem::path> dateien(warteschlange_.begin(), warteschlange_.begin() + anzahl);
      warteschlange_.erase(warteschlange_.begin(), warteschlange_.begin() + anzahl);
      ++laufend_;
      laeufe_starten();
      sperre.unlock();
      ExifAntworten gelesen;
      bool ueber_zeit = false;
      try {
        exiftool->lesen(dateien, gelesen, &ueber_zeit);
      } catch (...) {
        gelesen.clear();
      }
      sperre.lock();
      --laufend_;
      if (ueber_zeit) {
        werkzeuge_->exiftool_sperren();
        warteschlange_.clear();
      }
      // The report goes out under the lock, so none falls between the runs
      // ended before `abschliessen` and those it waits for.
      if (fertig_) melden(gelesen);
      for (auto& [pfad, objekt] : gelesen) antworten_.try_emplace(pfad, std::move(objekt));
      signal_.notify_all();
    }
  } catch (...) {
    // What this run read is lost; the clip list reads it again.
  }
  --lebend_;
  signal_.notify_all();
  sperre.unlock();
}

void ClipVorlauf::kopie_durch() {
  std::lock_guard sperre(mutex_);
  durch();
}

void ClipVorlauf::durch() {
  if (abschluss_) return;
  abschluss_ = true;
  while (lebend_ < prozesse_ && lebend_ < warteschlange_.size() + laufend_) {
    const std::size_t vorher = lebend_;
    laeufe_starten_erzwungen();
    if (lebend_ == vorher) break;
  }
  signal_.notify_all();
}

ExifAntworten ClipVorlauf::abschliessen(const std::function<void(const ExifAntworten&)>& fertig) {
  std::unique_lock sperre(mutex_);
  durch();
  fertig_ = fertig;
  if (fertig_ && !antworten_.empty()) melden(antworten_);
  signal_.wait(sperre, [this] { return (warteschlange_.empty() && laufend_ == 0) || lebend_ == 0; });
  ExifAntworten antworten = std::move(antworten_);
  antworten_.clear();
  fertig_ = nullptr;
  return antworten;
}

}  // namespace ovrel
