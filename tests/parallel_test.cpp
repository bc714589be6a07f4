// Work shared between the caller's thread and the helper: every step of a
// shared loop runs once, a thread whose own work has ended takes steps of the
// other's loop, and a step's exception reaches the loop's caller.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/parallel.h"

namespace zorv {
namespace {

TEST(shared_loop, runs_every_step_once_wherever_it_is_called_from)
{
    for (const int count : {0, 1, 2, 7, 1000}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> on_caller(static_cast<std::size_t>(count)),
            on_helper(static_cast<std::size_t>(count));
        const auto [a, b] = side_by_side(
            [&] {
                shared_loop(count, [&](int i) { ++on_caller[std::size_t(i)]; });
                return 0;
            },
            [&] {
                shared_loop(count, [&](int i) { ++on_helper[std::size_t(i)]; });
                return 0;
            });
        (void)a, (void)b;
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(on_caller[std::size_t(i)], 1) << i;
            EXPECT_EQ(on_helper[std::size_t(i)], 1) << i;
        }
    }
}

// Each step waits until both threads have taken one: the other can only be
// the caller of side_by_side, whose own work ended at once.
TEST(shared_loop, a_waiting_thread_takes_steps_of_the_other_threads_loop)
{
    std::mutex m;
    std::set<std::thread::id> threads;
    auto both_came = [&] {
        const std::lock_guard lock(m);
        return threads.size() == 2;
    };
    const auto [a, b] = side_by_side([] { return 0; },
                                     [&] {
                                         shared_loop(64, [&](int) {
                                             {
                                                 const std::lock_guard lock(m);
                                                 threads.insert(std::this_thread::get_id());
                                             }
                                             const auto until =
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(20);
                                             while (!both_came() && std::chrono::steady_clock::now() < until)
                                                 std::this_thread::yield();
                                         });
                                         return 0;
                                     });
    (void)a, (void)b;
    EXPECT_TRUE(both_came());
}

// Steps that share loops of their own: the thread left without steps of the
// outer loop takes those of the other's inner one.
TEST(shared_loop, loops_within_steps_run_every_inner_step_once)
{
    constexpr int outer = 3, inner = 500;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(outer * inner));
    shared_loop(outer, [&](int i) { shared_loop(inner, [&](int j) { ++runs[std::size_t(i * inner + j)]; }); });
    for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k], 1) << k;
}

TEST(shared_loop, a_steps_exception_reaches_the_caller_after_the_steps_begun)
{
    std::atomic<int> done{0};
    auto loop = [&] {
        shared_loop(200, [&](int i) {
            if (i == 50) throw std::runtime_error("step 50");
            ++done;
        });
        return 0;
    };
    EXPECT_THROW((void)side_by_side([] { return 0; }, loop), std::runtime_error);
    EXPECT_THROW((void)side_by_side(loop, [] { return 0; }), std::runtime_error);
    EXPECT_THROW(loop(), std::runtime_error);
    EXPECT_LT(done.load(), 3 * 200);
}

}  // namespace
}  // namespace zorv
