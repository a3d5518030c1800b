// Keeping the machine from sleeping while a card copies.
//
// A `WachHalter` holds a sleep and idle inhibitor of the login manager
// (systemd-logind over the system D-Bus) from its construction to its
// destruction. Where there is no system bus or no login manager it does
// nothing and says so once per process on standard error. Each object is
// used by one thread; any number may exist at the same time.
#pragma once

namespace ovrel {

class WachHalter {
 public:
  WachHalter();
  ~WachHalter();  // withdraws the request
  WachHalter(const WachHalter&) = delete;
  WachHalter& operator=(const WachHalter&) = delete;

  // True while the inhibitor is held.
  bool aktiv() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // the inhibitor: closing it releases the block
};

}  // namespace ovrel
