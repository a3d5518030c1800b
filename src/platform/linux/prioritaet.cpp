#include "platform/prioritaet.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ovrel {

void thread_niedrig_einstufen() {
  // On Linux the nice value and the I/O priority belong to the thread.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, tid, 10);
  constexpr int wer_prozess = 1, klasse_best_effort = 2, klasse_verschiebung = 13, niedrigste_stufe = 7;
  (void)syscall(SYS_ioprio_set, wer_prozess, static_cast<int>(tid),
                klasse_best_effort << klasse_verschiebung | niedrigste_stufe);
}

}  // namespace ovrel
