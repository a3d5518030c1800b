/*
 * Tests datentraeger_auswerfen in three settings: against a fake UDisks2 service on a private
 * D-Bus daemon, on a bus where nobody owns the UDisks2 name, and for a path that is not mounted.
 * Each UDisks2 case mounts a fresh ext4 image and registers block and drive objects with
 * FalscherDienst. It makes the first Unmount fail as busy, points the system bus at the private
 * daemon for the calls under test, and then compares the fake's recorded calls with the expected
 * ones.
 */
#include "platform/auswerfen.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "falscher_bus.h"
#include "mount_fixture.h"

namespace ovrel {
namespace {

// Introspection data for the block object: an Unmount method taking an options dictionary, and a
// read-only Drive property holding an object path.
const char* block_xml =
    "<node><interface name='org.freedesktop.UDisks2.Filesystem'><method name='Unmount'>"
    "<arg type='a{sv}' direction='in'/></method></interface>"
    "<interface name='org.freedesktop.UDisks2.Block'><property name='Drive' type='o' access='read'/>"
    "</interface></node>";
// Introspection data for the drive object: Eject and PowerOff, plus the two boolean properties
// that each case sets to steer which of them is called.
const char* drive_xml =
    "<node><interface name='org.freedesktop.UDisks2.Drive'>"
    "<method name='Eject'><arg type='a{sv}' direction='in'/></method>"
    "<method name='PowerOff'><arg type='a{sv}' direction='in'/></method>"
    "<property name='Ejectable' type='b' access='read'/><property name='CanPowerOff' type='b' access='read'/>"
    "</interface></node>";

// Points the system bus at a private daemon for the life of the object.
struct SystembusUmleitung {
  // The address is set with overwrite, and the destructor unsets the variable, so the redirection
  // ends with the object's scope.
  explicit SystembusUmleitung(const std::string& adresse) { setenv("DBUS_SYSTEM_BUS_ADDRESS", adresse.c_str(), 1); }
  ~SystembusUmleitung() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

// One case: the values given to the fake's properties and the drive calls expected after the two
// Unmounts.
struct Fall {
  const char* name;
  const char* laufwerk;  // the block's Drive property
  bool auswerfbar, abschaltbar;
  std::vector<std::string> danach;  // calls after the two unmounts
};

TEST(DatentraegerAuswerfen, ThroughUdisks) {
  test::FalscherBus bus;
  if (bus.adresse().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  const std::string drive = "/org/freedesktop/UDisks2/drives/Karte";
  // Ejectable gives Eject; not ejectable but able to power off gives PowerOff; a Drive property of
  // "/" gives no drive call at all.
  for (auto& f : {Fall{"ejectable", "/org/freedesktop/UDisks2/drives/Karte", true, true,
                       {drive + " org.freedesktop.UDisks2.Drive.Eject"}},
                  Fall{"power off", "/org/freedesktop/UDisks2/drives/Karte", false, true,
                       {drive + " org.freedesktop.UDisks2.Drive.PowerOff"}},
                  Fall{"no drive (a loop device)", "/", true, true, {}}}) {
    test::TestMount karte(test::Abbild{.typ = "ext4"});
    ASSERT_TRUE(karte.ok()) << karte.fehler();
    // The block object path comes from the device name, e.g. "/dev/loop3" gives
    // ".../block_devices/loop3".
    std::string block = "/org/freedesktop/UDisks2/block_devices/" + karte.geraet().substr(5);  // after "/dev/"

    test::FalscherDienst udisks(bus.adresse(), "org.freedesktop.UDisks2");
    udisks.objekt(block, block_xml);
    udisks.objekt(drive, drive_xml);
    udisks.eigenschaft(block, "org.freedesktop.UDisks2.Block", "Drive", std::string("objectpath '") + f.laufwerk + "'");
    udisks.eigenschaft(drive, "org.freedesktop.UDisks2.Drive", "Ejectable", f.auswerfbar ? "true" : "false");
    udisks.eigenschaft(drive, "org.freedesktop.UDisks2.Drive", "CanPowerOff", f.abschaltbar ? "true" : "false");
    // The count of 1 fails only the first Unmount, so the first eject sees the busy error and the
    // second one goes through.
    udisks.scheitern("Unmount", 1, "org.freedesktop.UDisks2.Error.DeviceBusy", "Error unmounting: target is busy");
    ASSERT_TRUE(udisks.starten());
    SystembusUmleitung umleitung(bus.adresse());

    auto erster = datentraeger_auswerfen(karte.ziel());
    ASSERT_FALSE(erster) << f.name;
    EXPECT_EQ(erster.error(), "Drive is in use (Error unmounting: target is busy)") << f.name;
    // The trailing slash checks that a mount point spelled with one is still found.
    auto zweiter = datentraeger_auswerfen(karte.ziel().string() + "/");
    EXPECT_TRUE(zweiter) << f.name << ": " << zweiter.error();

    // Two Unmounts on the block object, one from each call, then whatever the case expects on the
    // drive.
    std::vector<std::string> erwartet = {block + " org.freedesktop.UDisks2.Filesystem.Unmount",
                                         block + " org.freedesktop.UDisks2.Filesystem.Unmount"};
    erwartet.insert(erwartet.end(), f.danach.begin(), f.danach.end());
    EXPECT_EQ(udisks.aufrufe(), erwartet) << f.name;
  }
}

// The bus answers but nobody owns the UDisks2 name, so the card must end up unmounted by
// datentraeger_auswerfen itself, checked with ist_eingehaengt.
TEST(DatentraegerAuswerfen, WithoutUdisksUnmountsDirectly) {
  test::FalscherBus bus;
  if (bus.adresse().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  test::TestMount karte(test::Abbild{.typ = "ext4"});
  ASSERT_TRUE(karte.ok()) << karte.fehler();
  SystembusUmleitung umleitung(bus.adresse());  // a bus that answers, but nobody owns the UDisks2 name
  auto ergebnis = datentraeger_auswerfen(karte.ziel());
  EXPECT_TRUE(ergebnis) << ergebnis.error();
  EXPECT_FALSE(ist_eingehaengt(karte.ziel()));
}

// A path that does not exist gives the operating system's text for the error together with its
// number.
TEST(DatentraegerAuswerfen, NotMounted) {
  auto ergebnis = datentraeger_auswerfen("/nonexistent/ovrel-card");
  ASSERT_FALSE(ergebnis);
  EXPECT_EQ(ergebnis.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ovrel
