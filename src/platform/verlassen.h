// Ending the process while other threads still run: standard output and
// error are flushed, then the process ends at once, without running static
// destructors or exit handlers that could tear down what those threads use.
// Safe from any thread.
#pragma once

namespace ovrel {

[[noreturn]] void prozess_verlassen(int code);

}  // namespace ovrel
