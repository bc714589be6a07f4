#pragma once
// One run of zorvane-align over its inputs: each read, aligned (or shifted by
// the offsets given), composed, written and reported on its own; a failure
// is reported and the others go on.

#include "cli/job.h"

namespace zorv::cli {

// 0 when every input succeeded, 1 when any failed.
[[nodiscard]] int run(const job& j);

}  // namespace zorv::cli
