/*
 * Tests the companion commands, which pair this computer with a device through a relay.
 * companion_koppeln writes a record to companion.json, registers with a fake relay, turns the
 * config switch on, and answers with a link and a QR image. companion_entkoppeln resets the
 * pairing at the relay and deletes the record. companion_status reports whether a record exists
 * and whether the link sends. The link's state lives outside each test, so SetUp stops the link
 * and forgets that state, and TearDown waits for the relay threads before the fake relay is
 * destroyed.
 */
#include "app/befehle/companion.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/dienste/companion_anbindung.h"
#include "companion/companion_kanal.h"
#include "companion/koppeln.h"
#include "companion/kopplung.h"
#include "app/befehl_fixture.h"
#include "fake_relay.h"
#include "temp_ordner.h"

namespace ovrel {
namespace {

using nlohmann::json;

// The link's parts: the values between "&{name}=" and the next "&".
std::string link_teil(const std::string& link, const std::string& name) {
  // For "...&code=ab&key=cd" and name "code", find returns the '&' and adding 4 + 2 skips
  // "&code=", so substr takes "ab". With no later '&', the length npos - anfang takes the rest,
  // which is how "name" at the end is read.
  auto anfang = link.find("&" + name + "=");
  if (anfang == std::string::npos) return "";
  anfang += name.size() + 2;
  return link.substr(anfang, link.find('&', anfang) - anfang);
}

class CompanionBefehleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    companion_stoppen();
    companion_stand_vergessen();
    ::setenv("COMPUTERNAME", "B\xC3\xBCro-PC 2", 1);
    // A shared_ptr, because the companion commands take the state as shared ownership.
    app_ = std::make_shared<AppState>(ordner_.pfad(), system_umgebung());
  }
  void TearDown() override {
    // The relay threads end before the fake relay does, and long before the
    // process tears its libraries down.
    EXPECT_TRUE(companion_beenden(std::chrono::seconds(30)));
    ::unsetenv("COMPUTERNAME");
  }

  // The registrations that pairing made (the relay thread's own carry no code hash).
  std::vector<test::RelayAufruf> kopplungs_anmeldungen() {
    std::vector<test::RelayAufruf> v;
    for (auto& a : relay_.aufrufe("register"))
      if (a.body.contains("code_hash")) v.push_back(a);
    return v;
  }

  std::filesystem::path datei() const { return ordner_ / "companion.json"; }

  test::TempOrdner ordner_;
  std::shared_ptr<AppState> app_;
  test::FakeRelay relay_;
};

TEST_F(CompanionBefehleTest, PairingWritesTheRecordSwitchesTheLinkOnAndAnswersLinkAndQr) {
  // Before pairing, nothing is recorded and nothing sends.
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":false,"sendet":false})"));

  auto ergebnis = companion_koppeln(app_, relay_.endpunkt());
  ASSERT_TRUE(ergebnis) << ergebnis.error();
  auto k = kopplung_lesen(datei());
  ASSERT_TRUE(k);
  struct stat st;
  ASSERT_EQ(::stat(datei().c_str(), &st), 0);
  // The record is readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::string link = (*ergebnis)["link"];
  std::string code = link_teil(link, "code");
  // The link is built from the record, the one-time code and COMPUTERNAME, with the space in the
  // name written as %20.
  EXPECT_EQ(link, koppel_link(*k, code, "B\xC3\xBCro-PC 2"));
  EXPECT_TRUE(link.ends_with("&name=B\xC3\xBCro-PC%202"));
  // The link carries the record's key in base64; both sides are compared as hex.
  EXPECT_EQ(test::test_base64(link_teil(link, "key")), test::test_hex(k->key));
  EXPECT_EQ((*ergebnis)["active"], true);
  EXPECT_EQ((*ergebnis)["devices"], json::array({"iPhone"}));
  EXPECT_TRUE((*ergebnis)["qr"].get<std::string>().starts_with("<?xml"));
  // The record's secret never appears anywhere in the answer.
  EXPECT_EQ(ergebnis->dump().find(k->secret), std::string::npos);

  auto anmeldungen = kopplungs_anmeldungen();
  ASSERT_EQ(anmeldungen.size(), 1u);
  EXPECT_TRUE(anmeldungen[0].signatur_ok);
  // The relay receives only a hash of the code, together with the record's mac and secret, and the
  // request is signed.
  EXPECT_EQ(anmeldungen[0].body, (json{{"code_hash", code_hash(code)}, {"mac", k->mac_id}, {"secret", k->secret}}));

  EXPECT_TRUE(app_->config.sperren()->companion);
  // Pairing saves the switch to the config file, not only in memory.
  auto gespeichert = config_lesen(test::lesen(app_->config_pfad()));
  ASSERT_TRUE(gespeichert);
  EXPECT_TRUE(gespeichert->companion);
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":true,"sendet":true})"));
}

TEST_F(CompanionBefehleTest, RepeatedPairingKeepsTheRecordWithANewCode) {
  app_->config.sperren()->companion = true;
  auto erste = companion_koppeln(app_, relay_.endpunkt());
  auto zweite = companion_koppeln(app_, relay_.endpunkt());
  ASSERT_TRUE(erste && zweite);
  std::string a = (*erste)["link"], b = (*zweite)["link"];
  // The record is kept, so mac, key and name repeat; only the one-time code is new.
  EXPECT_EQ(link_teil(a, "mac"), link_teil(b, "mac"));
  EXPECT_EQ(link_teil(a, "key"), link_teil(b, "key"));
  EXPECT_EQ(link_teil(a, "name"), link_teil(b, "name"));
  EXPECT_NE(link_teil(a, "code"), link_teil(b, "code"));
  EXPECT_FALSE(std::filesystem::exists(app_->config_pfad())) << "the switch was on: nothing to save";
  EXPECT_TRUE(companion_status(app_)["sendet"]);
}

TEST_F(CompanionBefehleTest, AnUnreachableRelayFailsAfterTheRecordIsWritten) {
  std::string endpunkt = relay_.endpunkt();
  relay_.stoppen();
  // With the relay stopped, the error names the host, and the record is already on disk.
  EXPECT_EQ(companion_koppeln(app_, endpunkt), std::unexpected(std::string("No connection to 127.0.0.1")));
  auto k = kopplung_lesen(datei());
  ASSERT_TRUE(k);
  // The switch stays off and unsaved when registration fails, so the status reads paired but not
  // sending.
  EXPECT_FALSE(app_->config.sperren()->companion);
  EXPECT_FALSE(std::filesystem::exists(app_->config_pfad()));
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":true,"sendet":false})"));

  relay_.starten();
  // The retry reuses the record that the failed call wrote; only this registration reached the
  // relay.
  ASSERT_TRUE(companion_koppeln(app_, endpunkt));
  auto anmeldungen = kopplungs_anmeldungen();
  ASSERT_EQ(anmeldungen.size(), 1u);
  EXPECT_EQ(anmeldungen[0].body["mac"], k->mac_id);
  EXPECT_EQ(anmeldungen[0].body["secret"], k->secret);
}

TEST_F(CompanionBefehleTest, RelayErrorsAndOddRepliesPassThrough) {
  relay_.fehler("register", 403, R"({"error":"Pairing refused"})");
  // The relay's "error" text becomes the returned error.
  EXPECT_EQ(companion_koppeln(app_, relay_.endpunkt()), std::unexpected(std::string("Pairing refused")));
  relay_.kein_fehler();
  for (std::string antwort : {"[1,2]", "{\"devices\":3}"}) {
    relay_.anmelde_antwort(antwort);
    auto ergebnis = companion_koppeln(app_, relay_.endpunkt());
    ASSERT_TRUE(ergebnis) << ergebnis.error();
    // A reply without "active" gives null, and "devices" is copied from an object reply but is
    // null for an array reply.
    EXPECT_EQ((*ergebnis)["active"], nullptr);
    EXPECT_EQ((*ergebnis)["devices"], antwort == "[1,2]" ? json(nullptr) : json(3));
  }
}

TEST_F(CompanionBefehleTest, AnInvalidRecordIsReplacedAndAnUnwritableOneFailsWithNoRequest) {
  // A record whose fields are not valid is replaced by a new one with a fresh mac.
  ordner_.datei("companion.json", R"({"mac_id":"x","secret":"y","key":"z"})");
  ASSERT_TRUE(companion_koppeln(app_, relay_.endpunkt()));
  auto k = kopplung_lesen(datei());
  ASSERT_TRUE(k);
  EXPECT_NE(k->mac_id, "x");

  std::filesystem::remove(datei());
  companion_stoppen();
  // A file inside companion.json.tmp makes the temporary name a non-empty folder, so writing the
  // record fails before any request is sent.
  ordner_.datei("companion.json.tmp/voll", "");
  auto ergebnis = companion_koppeln(app_, relay_.endpunkt());
  ASSERT_FALSE(ergebnis);
  EXPECT_TRUE(ergebnis.error().starts_with((ordner_ / "companion.json.tmp").string() + ": ")) << ergebnis.error();
  EXPECT_FALSE(std::filesystem::exists(datei()));
  // The single registration counted is the one from the first pairing.
  EXPECT_EQ(kopplungs_anmeldungen().size(), 1u);
}

TEST_F(CompanionBefehleTest, UnpairingResetsDeletesAndStops) {
  ASSERT_TRUE(companion_koppeln(app_, relay_.endpunkt()));
  auto k = kopplung_lesen(datei());
  // Unpairing answers null and sends one signed reset that carries the record's mac.
  EXPECT_EQ(companion_entkoppeln(app_, relay_.endpunkt()), nullptr);
  auto resets = relay_.aufrufe("reset");
  ASSERT_EQ(resets.size(), 1u);
  EXPECT_TRUE(resets[0].signatur_ok);
  EXPECT_EQ(resets[0].body, (json{{"mac", k->mac_id}}));
  EXPECT_FALSE(std::filesystem::exists(datei()));
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":false,"sendet":false})"));
  // Unpairing leaves the config switch on.
  EXPECT_TRUE(app_->config.sperren()->companion);

  // Again: no request, nothing to delete, still null.
  EXPECT_EQ(companion_entkoppeln(app_, relay_.endpunkt()), nullptr);
  EXPECT_EQ(relay_.aufrufe("reset").size(), 1u);

  // With the switch on and no record, a start does not run the link.
  companion_starten(app_, relay_.endpunkt());
  EXPECT_FALSE(companion_status(app_)["sendet"]);
}

TEST_F(CompanionBefehleTest, UnpairingWithoutTheRelayOrWithABadFile) {
  ASSERT_TRUE(companion_koppeln(app_, relay_.endpunkt()));
  std::string endpunkt = relay_.endpunkt();
  relay_.stoppen();
  // Without the relay, unpairing still deletes the record and answers null.
  EXPECT_EQ(companion_entkoppeln(app_, endpunkt), nullptr);
  EXPECT_FALSE(std::filesystem::exists(datei()));
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":false,"sendet":false})"));

  relay_.starten();
  ordner_.datei("companion.json", "kaputt");
  // A record that cannot be parsed counts as unpaired; unpairing sends no reset and removes the
  // file.
  EXPECT_FALSE(companion_status(app_)["gekoppelt"]);
  EXPECT_EQ(companion_entkoppeln(app_, endpunkt), nullptr);
  EXPECT_TRUE(relay_.aufrufe("reset").empty());
  EXPECT_FALSE(std::filesystem::exists(datei()));
}

TEST_F(CompanionBefehleTest, TheSwitchDecidesWhetherARecordSends) {
  ASSERT_TRUE(companion_koppeln(app_, relay_.endpunkt()));
  app_->config.sperren()->companion = false;
  companion_starten(app_, relay_.endpunkt());
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":true,"sendet":false})"));
  app_->config.sperren()->companion = true;
  companion_starten(app_, relay_.endpunkt());
  EXPECT_EQ(companion_status(app_), json::parse(R"({"gekoppelt":true,"sendet":true})"));
}

// The dispatcher answers with JSON text; unpairing with nothing paired gives "null".
TEST(CompanionBefehle, StatusAndUnpairingThroughTheDispatcher) {
  companion_stoppen();
  test::BefehlFixture f;
  EXPECT_EQ(f.rufen("companion_status"), (Antwort{true, R"({"gekoppelt":false,"sendet":false})"}));
  EXPECT_EQ(f.rufen("companion_entkoppeln"), (Antwort{true, "null"}));
}

TEST(CompanionAnbindung, TilesAndNotificationsReachTheRunningLink) {
  companion_stoppen();
  companion_stand_vergessen();
  companion_karte(json{{"id", "f1"}}, true);  // no link: kept for the next one, not queued
  auto schlange = std::make_shared<CompanionSchlange>();
  // The tile sent while no link ran was kept and is handed over with the channel, not put on the
  // queue.
  EXPECT_EQ(companion_kanal_setzen(schlange).kacheln.size(), 1u);
  companion_karte(json{{"id", "f2"}}, false);
  companion_mitteilung("Titel", "Text");
  // Stopping closes the queue after the messages already in it, so each wait below returns at
  // once, in order, and finally Geschlossen.
  companion_stoppen();
  auto jetzt = std::chrono::steady_clock::now();
  auto erste = std::get<CompanionNachricht>(schlange->warten_bis(jetzt));
  auto& karte = std::get<CompanionNachricht::Karte>(erste.inhalt);
  EXPECT_EQ(karte.kachel, (json{{"id", "f2"}}));
  EXPECT_FALSE(karte.endgueltig);
  auto zweite = std::get<CompanionNachricht>(schlange->warten_bis(jetzt));
  EXPECT_EQ(std::get<CompanionNachricht::Mitteilung>(zweite.inhalt).title, "Titel");
  EXPECT_TRUE(std::holds_alternative<Geschlossen>(schlange->warten_bis(jetzt)));
}

}  // namespace
}  // namespace ovrel
