#include "core/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace zorv {
namespace {

// A loop one thread runs and another may join.
struct open_loop {
    const std::function<void(int)>* step = nullptr;
    int count = 0;
    std::atomic<int> next{0};  // the next step to hand out
    int joined = 0;            // other threads inside the loop, under the helper's lock
    std::exception_ptr failure;

    [[nodiscard]] bool has_steps() const { return next.load(std::memory_order_relaxed) < count; }
};

class helper_thread {
public:
    helper_thread() : thread_([this] { serve(); }) {}
    ~helper_thread()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    helper_thread(const helper_thread&) = delete;
    helper_thread& operator=(const helper_thread&) = delete;

    [[nodiscard]] bool is_caller() const { return std::this_thread::get_id() == thread_.get_id(); }

    std::future<void> run(std::function<void()> work)
    {
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            const std::lock_guard lock(mutex_);
            queue_.push_back(std::move(task));
        }
        changed_.notify_all();
        return done;
    }

    void wait_sharing(const std::future<void>& done)
    {
        auto ready = [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
        std::unique_lock lock(mutex_);
        for (;;) {
            open_loop* loop = nullptr;
            changed_.wait(lock, [&] { return ready() || (loop = joinable()) != nullptr; });
            if (ready()) return;
            join(lock, *loop);
        }
    }

    void share(int count, const std::function<void(int)>& step)
    {
        open_loop loop;
        loop.step = &step;
        loop.count = count;
        {
            const std::lock_guard lock(mutex_);
            open_.push_back(&loop);
        }
        changed_.notify_all();
        take_steps(loop);
        // Until the steps the other thread took have ended, any loop it opened in them is shared too.
        std::unique_lock lock(mutex_);
        open_.erase(std::find(open_.begin(), open_.end(), &loop));
        for (;;) {
            open_loop* other = nullptr;
            changed_.wait(lock, [&] { return loop.joined == 0 || (other = joinable()) != nullptr; });
            if (loop.joined == 0) break;
            join(lock, *other);
        }
        if (loop.failure) std::rethrow_exception(loop.failure);
    }

private:
    void serve()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            open_loop* loop = nullptr;
            changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || (loop = joinable()) != nullptr; });
            if (!queue_.empty()) {
                std::packaged_task<void()> task = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                task();
                lock.lock();  // whoever waits for the task sees it done once woken
                changed_.notify_all();
            } else if (loop) {
                join(lock, *loop);
            } else {
                return;  // stopping, with nothing left to do
            }
        }
    }

    // A loop of the other thread with steps left; under the lock.
    open_loop* joinable() const
    {
        for (open_loop* loop : open_)
            if (loop->has_steps()) return loop;
        return nullptr;
    }

    // Takes steps of another thread's loop; the lock is held on entry and on return.
    void join(std::unique_lock<std::mutex>& lock, open_loop& loop)
    {
        ++loop.joined;
        lock.unlock();
        take_steps(loop);
        lock.lock();
        --loop.joined;
        changed_.notify_all();
    }

    void take_steps(open_loop& loop)
    {
        for (int i = loop.next.fetch_add(1); i < loop.count; i = loop.next.fetch_add(1)) {
            try {
                (*loop.step)(i);
            } catch (...) {
                const std::lock_guard lock(mutex_);
                if (!loop.failure) loop.failure = std::current_exception();
                loop.next.store(loop.count);
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;  // a task queued or done, a loop opened or left, stopping
    std::deque<std::packaged_task<void()>> queue_;
    std::vector<open_loop*> open_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once the rest exists
};

helper_thread* the_helper()
{
    try {
        static helper_thread helper;
        return &helper;
    } catch (const std::system_error&) {
        return nullptr;  // no thread could be started: tried again next time
    }
}

}  // namespace

std::optional<std::future<void>> run_on_helper(std::function<void()> work)
{
    helper_thread* helper = the_helper();
    if (!helper || helper->is_caller()) return std::nullopt;
    return helper->run(std::move(work));
}

void wait_sharing(std::future<void>& done)
{
    if (helper_thread* helper = the_helper(); helper && !helper->is_caller())
        helper->wait_sharing(done);
    else
        done.wait();
}

void shared_loop(int count, const std::function<void(int)>& step)
{
    if (count <= 0) return;
    helper_thread* helper = the_helper();
    if (!helper) {
        for (int i = 0; i < count; ++i) step(i);
        return;
    }
    helper->share(count, step);
}

}  // namespace zorv
