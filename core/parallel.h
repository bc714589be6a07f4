#pragma once
// Two pieces of work side by side: the second on a long-lived helper thread,
// the first on the caller's. The helper is started once and kept, so its
// memory stays mapped between searches instead of being faulted in anew.
// Where no helper can run (it could not be started, or it is the caller),
// one after the other. An exception from either reaches the caller, after
// both have ended.
//
// Either side may share a loop (shared_loop) with the other: a thread whose
// own work has ended takes the loop's remaining steps while it waits, so two
// pieces of unequal length still keep both threads busy.

#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace zorv {

// Runs `work` on the helper thread and returns its completion; none when the
// helper cannot take it.
[[nodiscard]] std::optional<std::future<void>> run_on_helper(std::function<void()> work);

// Waits for `done`, which must come from run_on_helper (the helper wakes its
// waiter when a task ends), meanwhile taking steps of any loop the helper shares.
void wait_sharing(std::future<void>& done);

// Calls step(i) for every i in 0 .. count - 1, on the caller's thread and on
// the other thread if it is waiting meanwhile (in side_by_side, or idle): the
// steps are handed out one at a time, in no set order. A step must write only
// what belongs to its own index and must not wait for other work. The first
// exception a step throws ends the handing out and reaches the caller once
// every step begun has ended.
void shared_loop(int count, const std::function<void(int)>& step);

template <class First, class Second>
auto side_by_side(First first, Second second) -> std::pair<decltype(first()), decltype(second())>
{
    std::optional<decltype(second())> b;
    std::optional<std::future<void>> done = run_on_helper([&] { b.emplace(second()); });
    if (!done) {
        auto a = first();
        return {std::move(a), second()};
    }
    // Should `first` throw, the helper is waited for before `b` goes.
    struct waiter {
        std::future<void>& f;
        ~waiter()
        {
            if (f.valid()) f.wait();
        }
    } wait_for_helper{*done};
    auto a = first();
    wait_sharing(*done);
    done->get();
    return {std::move(a), std::move(*b)};
}

}  // namespace zorv
