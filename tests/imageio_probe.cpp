// Runs one read or one interruption in a process of its own, for the tests
// that watch what it costs (memory, processor time) or how it ends.
//   imageio_probe read PATH            reads PATH as a colour picture
//   imageio_probe interrupt SIGNAL TEMPORARY INPUT
//                                      registers TEMPORARY (made here) and
//                                      INPUT, then raises SIGNAL
// Prints "read WxH" or the error; exit status 0 when the file was read, 1
// when refused, 2 for a misuse.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "imageio/image_files.h"
#include "imageio/interruption.h"

int main(int argc, char** argv)
{
    using namespace zorv;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read" && argc == 3) {
        try {
            imageio::start(argv[0]);
            const imageio::decoded d = imageio::read_colour(argv[2], {});
            std::printf("read %dx%d\n", d.planes.dims().width, d.planes.dims().height);
            return 0;
        } catch (const error& e) {
            std::printf("%s\n", e.what());
            return 1;
        }
    }
    if (mode == "interrupt" && argc == 5) {
        imageio::install_interrupt_cleanup();
        imageio::set_current_input(argv[4]);
        const int fd = ::open(argv[3], O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) return 2;
        imageio::set_current_temporary(argv[3]);
        std::raise(std::atoi(argv[2]));
        return 2;  // not reached
    }
    std::fprintf(stderr, "usage: imageio_probe read PATH | interrupt SIGNAL TEMPORARY INPUT\n");
    return 2;
}
