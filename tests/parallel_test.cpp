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

// Two threads meeting: each that comes waits (until a deadline set once) for
// the other, so neither can take all the steps alone.
class meeting {
public:
    void come()
    {
        {
            const std::lock_guard lock(m_);
            threads_.insert(std::this_thread::get_id());
        }
        while (!both_came() && std::chrono::steady_clock::now() < until_) std::this_thread::yield();
    }
    [[nodiscard]] bool both_came()
    {
        const std::lock_guard lock(m_);
        return threads_.size() == 2;
    }

private:
    std::mutex m_;
    std::set<std::thread::id> threads_;
    const std::chrono::steady_clock::time_point until_ = std::chrono::steady_clock::now() + std::chrono::seconds(20);
};

// The other thread can only be the caller of side_by_side, whose own work ended at once.
TEST(shared_loop, a_waiting_thread_takes_steps_of_the_other_threads_loop)
{
    meeting steps;
    const auto [a, b] = side_by_side([] { return 0; },
                                     [&] {
                                         shared_loop(64, [&](int) { steps.come(); });
                                         return 0;
                                     });
    (void)a, (void)b;
    EXPECT_TRUE(steps.both_came());
}

// The caller's loop of two steps, one to each thread (the helper is idle). The
// helper's step opens a loop of its own: the caller, its step done and waiting
// for the helper's to end, takes steps of that inner loop.
TEST(shared_loop, a_loops_caller_takes_steps_of_loops_opened_in_the_others_steps)
{
    const std::thread::id caller = std::this_thread::get_id();
    meeting outer_steps, inner_steps;
    std::vector<std::atomic<int>> runs(500);
    shared_loop(2, [&](int) {
        outer_steps.come();
        if (std::this_thread::get_id() == caller) return;
        shared_loop(int(runs.size()), [&](int j) {
            ++runs[std::size_t(j)];
            inner_steps.come();
        });
    });
    EXPECT_TRUE(outer_steps.both_came());
    EXPECT_TRUE(inner_steps.both_came());
    for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k], 1) << k;
}

TEST(shared_loop, loops_within_steps_run_every_inner_step_once)
{
    constexpr int outer = 3, inner = 500;
    std::vector<std::atomic<int>> runs(static_cast<std::size_t>(outer * inner));
    shared_loop(outer, [&](int i) { shared_loop(inner, [&](int j) { ++runs[std::size_t(i * inner + j)]; }); });
    for (std::size_t k = 0; k < runs.size(); ++k) EXPECT_EQ(runs[k], 1) << k;
}

TEST(shared_loop, a_steps_exception_reaches_the_caller_after_the_steps_begun)
{
    std::atomic<int> begun{0}, ended{0};
    auto loop = [&] {
        shared_loop(200, [&](int i) {
            ++begun;
            struct on_end {
                std::atomic<int>& ended;
                ~on_end() { ++ended; }
            } end{ended};
            if (i == 50) throw std::runtime_error("step 50");
            std::this_thread::yield();
        });
        return 0;
    };
    auto ended_all_begun = [&] { return begun.load() == ended.load(); };
    try {
        (void)side_by_side([] { return 0; }, loop);
        ADD_FAILURE() << "no exception from the helper's loop";
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(ended_all_begun());
    }
    try {
        (void)side_by_side(loop, [] { return 0; });
        ADD_FAILURE() << "no exception from the caller's loop";
    } catch (const std::runtime_error&) {
        EXPECT_TRUE(ended_all_begun());
    }
    EXPECT_THROW(loop(), std::runtime_error);
    EXPECT_TRUE(ended_all_begun());
}

}  // namespace
}  // namespace zorv
