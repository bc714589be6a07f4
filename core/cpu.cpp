/*
 * Keeps the AVX2 answer in a function-local static, whose initialisation is thread-safe.
 */
#include "core/cpu.h"

namespace zorv {

bool cpu_has_avx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace zorv
