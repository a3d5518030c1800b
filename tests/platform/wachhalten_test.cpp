#include "platform/wachhalten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "meldungen.h"

namespace ovrel {
namespace {

// Without a system bus (as on a build machine) the guard does nothing and says so once.
// Runs before the test below, which points the system bus at a private daemon.
TEST(WachHalter, WithoutLoginManagerSaysSoOnce) {
  test::Meldungen aufzeichnung;
  bool aktiv1, aktiv2;
  {
    WachHalter a;
    aktiv1 = a.aktiv();
    WachHalter b;
    aktiv2 = b.aktiv();
  }
  auto meldungen = aufzeichnung.zeilen();
  EXPECT_EQ(aktiv1, aktiv2);
  if (aktiv1) GTEST_SKIP() << "a login manager answered on this machine";
  ASSERT_EQ(meldungen.size(), 1u);
  EXPECT_TRUE(meldungen[0].starts_with("Keep-awake unavailable")) << meldungen[0];
}

}  // namespace
}  // namespace ovrel

#include <cstdlib>

#include "falscher_bus.h"

namespace ovrel {
namespace {

TEST(WachHalter, HoldsALoginInhibitorUntilDestroyed) {
  test::FalscherBus bus;
  if (bus.adresse().empty()) GTEST_SKIP() << "dbus-daemon is not installed";
  test::FalscherDienst logind(bus.adresse(), "org.freedesktop.login1");
  logind.objekt("/org/freedesktop/login1",
                "<node><interface name='org.freedesktop.login1.Manager'><method name='Inhibit'>"
                "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
                "<arg type='s' direction='in'/><arg type='h' direction='out'/></method></interface></node>");
  ASSERT_TRUE(logind.starten());
  setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.adresse().c_str(), 1);
  {
    WachHalter halter;
    EXPECT_TRUE(halter.aktiv());
    EXPECT_FALSE(logind.alle_freigegeben());
  }
  unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  EXPECT_EQ(logind.aufrufe(), (std::vector<std::string>{"/org/freedesktop/login1 org.freedesktop.login1.Manager.Inhibit"}));
  EXPECT_EQ(logind.argumente(), (std::vector<std::string>{"('sleep:idle', 'ovrel', 'A card is being copied', 'block')"}));
  EXPECT_TRUE(logind.alle_freigegeben(5000));
}

}  // namespace
}  // namespace ovrel
