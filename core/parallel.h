#pragma once
// Two pieces of work side by side: the second on a long-lived helper thread,
// the first on the caller's. The helper is started once and kept, so its
// memory stays mapped between searches instead of being faulted in anew.
// Where no helper can run (it could not be started, or it is the caller),
// one after the other. An exception from either reaches the caller, after
// both have ended.

#include <functional>
#include <future>
#include <optional>
#include <utility>

namespace zorv {

// Runs `work` on the helper thread and returns its completion; none when the
// helper cannot take it.
[[nodiscard]] std::optional<std::future<void>> run_on_helper(std::function<void()> work);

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
    done->get();
    return {std::move(a), std::move(*b)};
}

}  // namespace zorv
