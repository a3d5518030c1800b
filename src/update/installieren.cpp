/*
 * Writes a downloaded program into a randomly named hidden file beside the executable and swaps it
 * in by rename. It also removes such files left by earlier cut-off runs. anlegen creates the file
 * exclusively and marks it in use through Dateisystem::belegen, retrying with a fresh name on a
 * clash. schreiben fills a 1 MiB buffer and writes it whenever it is full. einsetzen flushes and
 * closes the file, sets its mode, renames it over the program and syncs the folder. The destructor
 * deletes the file unless einsetzen succeeded, and update_reste_entfernen deletes only unmarked
 * files whose names match the pattern.
 */
#include "update/installieren.h"

#include <fmt/format.h>

#include <algorithm>
#include <random>
#include <string_view>
#include <utility>

#include "base/pfad_text.h"

namespace ovrel {
namespace {

// The most names anlegen tries before giving up.
constexpr int versuche = 5;
// 1u << 20 = 1048576 bytes.
constexpr std::size_t puffer_groesse = 1u << 20;

std::string fehler(const std::filesystem::path& pfad, std::error_code ec) {
  return fmt::format("The update could not be installed: {}", pfad_fehler(pfad, ec));
}

std::filesystem::path temp_name(const std::filesystem::path& programm) {
  // Each thread seeds its own generator once from random_device, so threads share no generator
  // state.
  static thread_local std::mt19937_64 zufall{std::random_device{}()};
  // Zero-padded lowercase hex of 64 bits; program "ovrel" gives ".ovrel.update-" followed by 16
  // hex digits.
  return ordner_von(programm) / fmt::format(".{}.update-{:016x}", programm.filename().string(), zufall());
}

bool ist_temp_name(std::string_view name, std::string_view programm) {
  const std::string anfang = fmt::format(".{}.update-", programm);
  // Only the exact shape temp_name produces passes: prefix plus 16 lowercase hex digits, so
  // uppercase digits or another length are left alone.
  if (!name.starts_with(anfang) || name.size() != anfang.size() + 16) return false;
  name.remove_prefix(anfang.size());
  return std::ranges::all_of(name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The old program's mode with execute permission for everyone who may read it.
std::filesystem::perms ausfuehrbar(const std::filesystem::path& programm) {
  using std::filesystem::perms;
  std::error_code ec;
  auto alt = std::filesystem::status(programm, ec).permissions();
  // When the mode cannot be read, the fallback is owner rwx and read+execute for group and others
  // (0755).
  if (ec || alt == perms::unknown) return perms::owner_all | perms::group_read | perms::group_exec |
                                          perms::others_read | perms::others_exec;
  // Examples: 0640 becomes 0750, 0600 becomes 0700 and 0644 becomes 0755.
  alt &= perms::all;
  alt |= perms::owner_exec;
  if ((alt & perms::group_read) != perms::none) alt |= perms::group_exec;
  if ((alt & perms::others_read) != perms::none) alt |= perms::others_exec;
  return alt;
}

}  // namespace

ProgrammErsatz::ProgrammErsatz(Dateisystem& ablage, std::filesystem::path programm, std::filesystem::path temp,
                               std::unique_ptr<SchreibDatei> datei, std::unique_ptr<Belegung> belegung)
    : ablage_(&ablage),
      programm_(std::move(programm)),
      temp_(std::move(temp)),
      datei_(std::move(datei)),
      belegung_(std::move(belegung)) {
  // Reserved once, so appending up to puffer_groesse never reallocates.
  puffer_.reserve(puffer_groesse);
}

std::expected<ProgrammErsatz, std::string> ProgrammErsatz::anlegen(Dateisystem& ablage,
                                                                  const std::filesystem::path& programm) {
  // The loop ends only through a return.
  for (int i = 0;; ++i) {
    auto temp = temp_name(programm);
    auto datei = ablage.schreiben_oeffnen(temp, Anlegen::Exklusiv);
    if (!datei) {
      // Only a name clash is retried, and only until the fifth attempt.
      if (datei.error() != std::errc::file_exists || i + 1 == versuche)
        return std::unexpected(pfad_fehler(temp, datei.error()));
      continue;
    }
    // Marked in use while it is written, so that no other start of the
    // program takes it for a leftover. One that such a start took between
    // the creation and the mark is gone: another name is tried.
    auto belegung = ablage.belegen(temp);
    if (belegung) return ProgrammErsatz(ablage, programm, std::move(temp), std::move(*datei), std::move(*belegung));
    // The file is closed before it may be removed.
    datei->reset();
    // Either error means another start already took the file, so it is not removed here and a new
    // name is tried.
    const bool genommen = belegung.error() == std::errc::resource_unavailable_try_again ||
                          belegung.error() == std::errc::no_such_file_or_directory;
    if (!genommen) (void)ablage.entfernen(temp);
    if (!genommen || i + 1 == versuche) return std::unexpected(pfad_fehler(temp, belegung.error()));
  }
}

// The moved-from object's ablage_ becomes null, so its destructor removes nothing.
ProgrammErsatz::ProgrammErsatz(ProgrammErsatz&& anderer) noexcept
    : ablage_(std::exchange(anderer.ablage_, nullptr)),
      programm_(std::move(anderer.programm_)),
      temp_(std::move(anderer.temp_)),
      datei_(std::move(anderer.datei_)),
      belegung_(std::move(anderer.belegung_)),
      puffer_(std::move(anderer.puffer_)),
      eingesetzt_(anderer.eingesetzt_) {}

ProgrammErsatz::~ProgrammErsatz() {
  // A moved-from object owns nothing.
  if (!ablage_) return;
  if (!eingesetzt_) {
    // The file is closed before its name is removed.
    datei_.reset();
    (void)ablage_->entfernen(temp_);
  }
  // The mark goes once the name is gone.
  belegung_.reset();
}

std::expected<void, std::error_code> ProgrammErsatz::puffer_leeren() {
  if (puffer_.empty()) return {};
  // datei_ is empty after einsetzen moves it out; buffered data with no file reports
  // bad_file_descriptor.
  if (!datei_) return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
  auto ok = datei_->schreiben(std::as_bytes(std::span(puffer_)));
  // The buffer is cleared even when the write fails, so its data is lost.
  puffer_.clear();
  return ok;
}

std::expected<void, std::string> ProgrammErsatz::schreiben(std::span<const char> stueck) {
  while (!stueck.empty()) {
    // Takes only what fits: a 3 MiB piece fills and flushes the buffer three times.
    const std::size_t n = std::min(stueck.size(), puffer_groesse - puffer_.size());
    puffer_.insert(puffer_.end(), stueck.begin(), stueck.begin() + static_cast<std::ptrdiff_t>(n));
    stueck = stueck.subspan(n);
    // Only a full buffer is written here; a partly filled one waits for einsetzen.
    if (puffer_.size() == puffer_groesse)
      if (auto ok = puffer_leeren(); !ok) return std::unexpected(pfad_fehler(temp_, ok.error()));
  }
  return {};
}

std::expected<void, std::string> ProgrammErsatz::einsetzen() {
  // A second call after success does nothing.
  if (eingesetzt_) return {};
  if (auto ok = puffer_leeren(); !ok) return std::unexpected(fehler(temp_, ok.error()));
  if (!datei_) return std::unexpected(fehler(temp_, std::make_error_code(std::errc::bad_file_descriptor)));
  // Moving the file out leaves datei_ empty from here on; the local closes at return even on
  // failure.
  auto datei = std::move(datei_);
  if (auto ok = datei->abschliessen(); !ok) return std::unexpected(fehler(temp_, ok.error()));

  std::error_code ec;
  // replace sets exactly the mode computed by ausfuehrbar.
  std::filesystem::permissions(temp_, ausfuehrbar(programm_), std::filesystem::perm_options::replace, ec);
  if (ec) return std::unexpected(fehler(temp_, ec));
  if (auto ersetzt = ablage_->ersetzen(temp_, programm_); !ersetzt)
    return std::unexpected(fehler(programm_, ersetzt.error()));
  // Set before the mark is released, so the destructor no longer deletes the renamed file.
  eingesetzt_ = true;
  belegung_.reset();
  (void)ablage_->ordner_sichern(ordner_von(programm_));
  return {};
}

void update_reste_entfernen(Dateisystem& ablage, const std::filesystem::path& programm) {
  const std::filesystem::path ordner = ordner_von(programm);
  auto eintraege = ablage.eintraege(ordner);
  // If the folder cannot be listed, nothing is removed.
  if (!eintraege) return;
  const std::string name = programm.filename().string();
  for (const Ordnereintrag& e : *eintraege) {
    if (!ist_temp_name(e.name, name)) continue;
    const std::filesystem::path pfad = ordner / e.name;
    auto st = ablage.status(pfad);
    // Entries that are not regular files, or whose status cannot be read, are skipped.
    if (!st || st->art != std::filesystem::file_type::regular) continue;
    (void)ablage.unbelegt_entfernen(pfad);
  }
}

}  // namespace ovrel
