// A hostile web peer that answers with a flood: 10 GB announced, or 1 GiB
// streamed without a length, to each kind of answer the program reads (the
// Frame.io API, the storage's reply to a part, the update manifest, the
// relay, the update package). Each request runs in a child process, whose
// peak resident memory above its start is what is measured.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <iostream>
#include <fstream>
#include <functional>
#include <string>

#include "base/base64.h"
#include "companion/relay_post.h"
#include "fake_frameio.h"
#include "frameio/frameio_hochladen.h"
#include "lokaler_server.h"
#include "minisign_schluessel.h"
#include "temp_ordner.h"
#include "update/updater.h"

namespace ovrel {
namespace {

constexpr std::uint64_t gib = 1ull << 30;
constexpr std::uint64_t speicher_grenze = 64ull << 20;

// A line of /proc/self/status ("VmHWM", "VmRSS") in bytes.
std::uint64_t status_wert(std::string_view name) {
  std::ifstream status("/proc/self/status");
  std::string zeile;
  while (std::getline(status, zeile))
    if (zeile.starts_with(name) && zeile.size() > name.size() && zeile[name.size()] == ':')
      return std::stoull(zeile.substr(name.size() + 1)) * 1024;
  return 0;
}

struct Messung {
  std::uint64_t spitze = 0;
  std::string ergebnis;  // the caller's text: "ok" or the error
};

// Runs `anfrage` in a child process; its peak memory above the child's start
// (the peak is reset there first, as a fork inherits its parent's) and its
// text come back.
Messung im_kind(const std::function<std::string()>& anfrage) {
  int rohr[2];
  if (::pipe(rohr) != 0) std::abort();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(rohr[0]);
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::uint64_t anfang = status_wert("VmRSS");
    std::string text = anfrage();
    std::uint64_t s = status_wert("VmHWM") - std::min(anfang, status_wert("VmHWM"));
    (void)!::write(rohr[1], &s, sizeof s);
    (void)!::write(rohr[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(rohr[1]);
  Messung m;
  std::string daten;
  char puffer[4096];
  for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;) daten.append(puffer, static_cast<std::size_t>(n));
  ::close(rohr[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (daten.size() >= sizeof m.spitze) {
    std::memcpy(&m.spitze, daten.data(), sizeof m.spitze);
    m.ergebnis = daten.substr(sizeof m.spitze);
  }
  return m;
}

class WebpartnerSpeicher : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = flut.server();
    // ".../angekuendigt": 10 GB announced, sent for as long as the client reads.
    // ".../gestueckelt": 1 GiB in chunks without a length.
    auto antworten = [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path.ends_with("/angekuendigt")) {
        res.set_content_provider(10'000'000'000ull, "application/json",
                                 [this](std::size_t, std::size_t, httplib::DataSink& sink) { return senden(sink); });
      } else {
        res.set_chunked_content_provider("application/json", [this](std::size_t pos, httplib::DataSink& sink) {
          if (pos >= gib) {
            sink.done();
            return true;
          }
          return senden(sink);
        });
      }
    };
    s.Get(R"(/.*)", antworten);
    s.Post(R"(/.*)", antworten);
    // The storage's reply to a part: 1 GiB that nothing reads, with its length.
    s.Put(R"(/speicher/.*)", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(gib, "application/octet-stream",
                               [this](std::size_t, std::size_t, httplib::DataSink& sink) { return senden(sink); });
    });
    flut.starten();
  }

  bool senden(httplib::DataSink& sink) {
    static const std::string stueck(1 << 16, '[');
    gesendet += stueck.size();
    return sink.write(stueck.data(), stueck.size());
  }

  void pruefen(const std::string& art, const Messung& m, const std::string& erwartet) {
    SCOPED_TRACE(art);
    EXPECT_EQ(m.ergebnis, erwartet);
    EXPECT_LT(m.spitze, speicher_grenze) << "peak " << (m.spitze >> 20) << " MiB";
    std::cout << art << ": peak " << (m.spitze >> 20) << " MiB, server sent " << (gesendet.load() >> 20)
              << " MiB\n";
    gesendet = 0;
  }

  test::LokalerServer flut;
  std::atomic<std::uint64_t> gesendet{0};
};

template <class T>
std::string text_von(const std::expected<T, std::string>& e) {
  return e ? "ok" : e.error();
}

TEST_F(WebpartnerSpeicher, EveryKindOfAnswerStaysSmallWhileTheServerFloodsIt) {
  test::MinisignSchluessel paar;
  auto updater = Updater::bauen({flut.adresse("/update/latest.json"), paar.oeffentlich_base64()}, "0.57.0");
  ASSERT_TRUE(updater) << updater.error();
  test::TempOrdner ordner;
  const auto programm = ordner.datei("ovrel", "#!/bin/sh\necho 0.57.0\n");
  const std::string signatur = base64(paar.signieren("ein Paket", false, "ovrel 0.58.0"));
  // The package's download, and what it left beside the program.
  auto paket_laden = [&](const Release& release) {
    auto paket = updater->herunterladen(release, system_dateisystem(), programm);
    std::string text = text_von(paket);
    if (test::lesen(programm) != "#!/bin/sh\necho 0.57.0\n") text += " (the program was changed)";
    if (std::distance(std::filesystem::directory_iterator(ordner.pfad()), {}) != 1) text += " (a file was left)";
    return text;
  };

  for (std::string weise : {"angekuendigt", "gestueckelt"}) {
    pruefen("Frame.io API, " + weise, im_kind([&] {
              return text_von(frameio_get(frameio_basis("tok", {flut.adresse("/v4"), "", ""}), "/" + weise));
            }),
            "Frame.io: the answer is larger than 4 MiB");
    pruefen("relay, " + weise, im_kind([&] {
              return text_von(relay_post(flut.adresse("/api/" + weise), "event", std::string(64, 'a'), {{"mac", "m"}}));
            }),
            "Relay: the answer is larger than 4 MiB");
    Updater manifest_flut = *Updater::bauen({flut.adresse("/update/" + weise), paar.oeffentlich_base64()}, "0.57.0");
    pruefen("update manifest, " + weise, im_kind([&] { return text_von(manifest_flut.pruefen()); }),
            "Could not check for updates: the answer is larger than 256 KiB");
    Release release{"0.58.0", std::nullopt, flut.adresse("/paket/" + weise), signatur, 1 << 20};
    pruefen("update package, " + weise, im_kind([&] { return paket_laden(release); }),
            "Could not download the update: the answer is larger than 1 MiB");
  }
  // The largest size a manifest may name: an announcement above it is refused
  // before reading; an answer without a length goes to the file beside the
  // program until it passes the size, never into memory.
  for (std::string weise : {"angekuendigt", "gestueckelt"}) {
    Release gross{"0.58.0", std::nullopt, flut.adresse("/paket/" + weise), signatur, paket_grenze};
    pruefen("update package at the largest size, " + weise, im_kind([&] { return paket_laden(gross); }),
            "Could not download the update: the answer is larger than 512 MiB");
  }
}

TEST_F(WebpartnerSpeicher, TheStoragesReplyToAPartIsDroppedAsItArrives) {
  test::FakeFrameio fake;
  test::TempOrdner ordner;
  fake.upload_antwort = [this](const nlohmann::json&, const std::string& id) {
    return nlohmann::json{
        {"data", {{"id", id}, {"upload_urls", nlohmann::json::array({{{"url", flut.adresse("/speicher/" + id)}}})}}}};
  };
  auto clip = ordner.datei("A001/clip.mov", std::string(1000, 'c'));
  Konto konto{"tok", "ref", 4'000'000'000, "Crew", "acc", "proj", "Film", "root"};
  FrameioFortschritt fortschritt;
  fortschritt.jetzt = [] { return Monoton::now(); };
  auto m = im_kind([&] {
    return text_von(frameio_hochladen(frameio_basis("tok", {fake.basis(), fake.token_adresse(), "c"}), konto, "Prod",
                                      "A001", {{clip, 1000}}, {}, fortschritt, system_dateisystem()));
  });
  EXPECT_GE(gesendet.load(), gib) << "the whole reply was read and dropped";
  pruefen("storage reply to a part", m, "ok");
}

}  // namespace
}  // namespace ovrel
