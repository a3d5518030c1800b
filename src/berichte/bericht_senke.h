// Where a report's text goes while it is built: into a string, or piece by
// piece into a file, so a large report never stands whole in memory.
// A Senke belongs to one thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <system_error>

namespace ovrel {

class SchreibDatei;

class Senke {
 public:
  virtual ~Senke() = default;
  virtual void schreiben(std::string_view text) = 0;
};

class TextSenke : public Senke {
 public:
  void schreiben(std::string_view text) override { text_ += text; }
  std::string nehmen() { return std::move(text_); }

 private:
  std::string text_;
};

// Collects text into blocks of about 1 MiB and writes them to `datei`. The
// first failing write is kept; what follows it is dropped.
class DateiSenke : public Senke {
 public:
  explicit DateiSenke(SchreibDatei& datei) : datei_(datei) {}
  void schreiben(std::string_view text) override;
  // Writes what is left, then flushes and closes the file; the first error.
  std::expected<void, std::error_code> abschliessen();

 private:
  void leeren();

  SchreibDatei& datei_;
  std::string puffer_;
  std::error_code fehler_;
};

}  // namespace ovrel
