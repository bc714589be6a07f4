#include "core/parallel.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorv {
namespace {

class helper_thread {
public:
    helper_thread() : thread_([this] { serve(); }) {}
    ~helper_thread()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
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
        wake_.notify_one();
        return done;
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            std::packaged_task<void()> task = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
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

}  // namespace zorv
