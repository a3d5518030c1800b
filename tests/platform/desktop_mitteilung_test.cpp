/*
 * Tests desktop_mitteilung over a private session bus in two steps. First no notification service
 * is present, and the error must name the service and fit on one line. Then a fake
 * org.freedesktop.Notifications service gives fixed replies, the call must succeed, and the
 * recorded arguments of some call must carry the summary and the body side by side.
 */
#include "platform/desktop_mitteilung.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "falscher_bus.h"

namespace ovrel {
namespace {

// Introspection data for the four methods the service offers, with the argument signatures the
// fake accepts and answers.
constexpr const char* notifications_xml =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
    "<arg type='u' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "</interface></node>";

// One process has one session bus: both cases run on the same private bus,
// first without and then with a notification service on it.
TEST(DesktopMitteilung, ShowsThroughTheSessionsServiceOrAnswersItsError) {
  test::FalscherBus bus;
  // An empty address means dbus-daemon did not start; unlike the eject tests, this test fails
  // instead of skipping.
  ASSERT_FALSE(bus.adresse().empty()) << "dbus-daemon did not start";
  ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.adresse().c_str(), 1);

  auto ohne = desktop_mitteilung("Notifications are on", "body");
  ASSERT_FALSE(ohne);
  EXPECT_NE(ohne.error().find("org.freedesktop.Notifications"), std::string::npos) << ohne.error();
  // No line break, so the error fits on one line.
  EXPECT_EQ(ohne.error().find('\n'), std::string::npos);

  test::FalscherDienst dienst(bus.adresse(), "org.freedesktop.Notifications");
  dienst.objekt("/org/freedesktop/Notifications", notifications_xml);
  // The reply values are GVariant text, parsed by the fake each time the method is called.
  dienst.antwort("GetServerInformation", "('test', 'ovrel', '1.0', '1.2')");
  dienst.antwort("GetCapabilities", "(['body'],)");
  dienst.antwort("Notify", "(uint32 7,)");
  ASSERT_TRUE(dienst.starten());
  auto mit = desktop_mitteilung("Notifications are on", "ovrel will let you know");
  ASSERT_TRUE(mit) << mit.error();
  bool gezeigt = false;
  // Each recorded argument list is the printed GVariant tuple, so summary and body show up as
  // adjacent quoted strings.
  for (const std::string& a : dienst.argumente())
    gezeigt |= a.find("'Notifications are on', 'ovrel will let you know'") != std::string::npos;
  EXPECT_TRUE(gezeigt);
}

}  // namespace
}  // namespace ovrel
