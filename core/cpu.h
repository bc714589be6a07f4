#pragma once
// What the processor offers beyond the x86-64 baseline, asked once per run.

namespace zorv {

[[nodiscard]] bool cpu_has_avx2();

}  // namespace zorv
