// A destination that ignores the case of names, on any folder of the
// machine: the fake for drive kinds a test machine can't mount as root
// (exFAT through a FUSE driver that gives each spelling its own inode).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "fehler_dateisystem.h"

namespace ovrel::test {

// A destination that finds names whatever their case, as FAT, exFAT and NTFS
// drives do: below `wurzel` every name is looked up ignoring the case of
// ASCII letters, and a new name that matches an existing one is that one.
// With `eigene_inodes`, each spelling of a name reports its own inode
// number, as exfat-fuse does.
class GrossblindesDateisystem : public FehlerDateisystem {
 public:
  explicit GrossblindesDateisystem(std::filesystem::path wurzel, bool eigene_inodes = false)
      : wurzel_(std::move(wurzel)), eigene_inodes_(eigene_inodes) {}

  std::expected<Dateistatus, std::error_code> status(const std::filesystem::path& p) override {
    return inode_nach_name(p, FehlerDateisystem::status(echt(p)));
  }
  std::expected<Dateistatus, std::error_code> ziel_status(const std::filesystem::path& p) override {
    return inode_nach_name(p, FehlerDateisystem::ziel_status(echt(p)));
  }
  std::expected<std::vector<Ordnereintrag>, std::error_code> eintraege(const std::filesystem::path& o) override {
    return FehlerDateisystem::eintraege(echt(o));
  }
  std::expected<void, std::error_code> neu_schreiben(const std::filesystem::path& p, std::string_view bytes) override {
    return FehlerDateisystem::neu_schreiben(echt(p), bytes);
  }
  std::expected<void, std::error_code> entfernen(const std::filesystem::path& p) override {
    return FehlerDateisystem::entfernen(echt(p));
  }
  bool existiert(const std::filesystem::path& p) override { return FehlerDateisystem::existiert(echt(p)); }
  std::expected<std::unique_ptr<LeseDatei>, std::error_code> direkt_oeffnen(const std::filesystem::path& p) override {
    return FehlerDateisystem::direkt_oeffnen(echt(p));
  }
  std::expected<std::unique_ptr<SchreibDatei>, std::error_code> schreiben_oeffnen(const std::filesystem::path& p,
                                                                                  Anlegen art) override {
    return FehlerDateisystem::schreiben_oeffnen(echt(p), art);
  }
  std::expected<void, std::error_code> ordner_anlegen(const std::filesystem::path& o) override {
    return FehlerDateisystem::ordner_anlegen(echt(o));
  }

 private:
  static std::string klein(std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  }
  // The path with each name below the root replaced by the existing entry it matches.
  std::filesystem::path echt(const std::filesystem::path& p) const {
    auto rel = p.lexically_relative(wurzel_);
    if (rel.empty() || *rel.begin() == "..") return p;
    std::filesystem::path aus = wurzel_;
    for (const auto& teil : rel) {
      std::filesystem::path weiter = aus / teil;
      std::error_code ec;
      for (std::filesystem::directory_iterator it(aus, ec), ende; !ec && it != ende; it.increment(ec))
        if (klein(it->path().filename().string()) == klein(teil.string())) weiter = it->path();
      aus = weiter;
    }
    return aus;
  }
  std::expected<Dateistatus, std::error_code> inode_nach_name(const std::filesystem::path& p,
                                                              std::expected<Dateistatus, std::error_code> st) const {
    if (st && eigene_inodes_ && p != echt(p)) st->inode = std::hash<std::string>{}(p.string());
    return st;
  }
  std::filesystem::path wurzel_;
  bool eigene_inodes_;
};

}  // namespace ovrel::test
