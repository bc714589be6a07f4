#include "imageio/interruption.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

namespace zorv::imageio {
namespace {

// A path copied where the handler can read it: `ready` is cleared while the
// text changes, so the handler never reads half a path.
struct path_slot {
    char text[4096];
    volatile std::sig_atomic_t ready;
};
path_slot current_input{};
path_slot current_temporary{};
std::atomic<bool> installed{false};

void store(path_slot& slot, const char* path)
{
    slot.ready = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!path || std::strlen(path) >= sizeof slot.text) return;  // a path too long is not named
    std::memcpy(slot.text, path, std::strlen(path) + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.ready = 1;
}

void write_text(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n, left -= std::size_t(n);
    }
}

// One handler runs: a second signal (Ctrl-C pressed twice, a signal sent to
// the whole process group) may reach another thread while the first runs,
// and waits there for the first to end the process.
std::atomic<bool> handling{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_interrupt(int signal_number)
{
    if (handling.exchange(true))
        for (;;) ::pause();
    if (current_temporary.ready) ::unlink(current_temporary.text);
    write_text("zorvane-align: interrupted");
    if (current_input.ready) {
        write_text(" while working on ");
        write_text(current_input.text);
    }
    write_text("\n");
    ::_exit(128 + signal_number);
}

}  // namespace

void install_interrupt_cleanup()
{
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);  // one handler at a time
    sigaddset(&action.sa_mask, SIGTERM);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void set_current_input(const char* path) { store(current_input, path); }

void set_current_temporary(const char* path) { store(current_temporary, path); }

}  // namespace zorv::imageio
