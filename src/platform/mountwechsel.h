// When the machine's mounts change: a thread that looks at the drives in
// rounds waits for a change or the end of its round, whichever comes first,
// so a card is seen as it is mounted, not up to a round later.
//
// One object per waiting thread; not to be shared between threads. Where the
// system can't tell changes, `abwarten` waits the whole time.
#pragma once

#include <chrono>

namespace ovrel {

class Mountwechsel {
 public:
  Mountwechsel();
  ~Mountwechsel();
  Mountwechsel(const Mountwechsel&) = delete;
  Mountwechsel& operator=(const Mountwechsel&) = delete;

  // Waits at most `hoechstens`; true as soon as a mount was added or removed
  // since this object was made or last said so, false when none was.
  bool abwarten(std::chrono::milliseconds hoechstens);

 private:
  int tafel_ = -1;
};

}  // namespace ovrel
