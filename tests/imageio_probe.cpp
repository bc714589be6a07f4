// Runs one read or one interruption in a process of its own, for the tests
// that watch what it costs (memory, processor time) or how it ends.
//   imageio_probe read PATH            reads PATH as a colour picture
//   imageio_probe read-unprivileged PATH
//                                      the same, as user nobody when run as root
//   imageio_probe interrupt SIGNAL TEMPORARY INPUT
//                                      registers TEMPORARY (made here) and
//                                      INPUT, then raises SIGNAL
//   imageio_probe interrupt-write SIGNAL FOLDER
//                                      writes FOLDER/out.png (a large picture)
//                                      and sends itself SIGNAL as soon as the
//                                      write's temporary file appears
// Prints "read WxH" or the error; exit status 0 when the file was read, 1
// when refused, 2 for a misuse.

#include <fcntl.h>
#include <grp.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "core/errors.h"
#include "imageio/image_files.h"
#include "imageio/interruption.h"

int main(int argc, char** argv)
{
    using namespace zorv;
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "read" || mode == "read-unprivileged") && argc == 3) {
        // For a file that is not to be read: root reads any file, nobody does not.
        if (mode == "read-unprivileged" && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 2;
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
    if (mode == "interrupt-write" && argc == 4) {
        imageio::start(argv[0]);
        imageio::install_interrupt_cleanup();
        imageio::set_current_input("plate.tif");
        const int signal_number = std::atoi(argv[2]);
        const std::filesystem::path folder = argv[3];
        channel_planes planes;
        planes.bits = 16;
        for (const channel c : all_channels) {
            planes.planes[c] = sample_plane({3000, 3000});  // a second or so to encode: time to see the file
            std::uint32_t state = 7 + std::uint32_t(index_of(c));
            for (std::uint16_t& v : planes.planes[c].samples)
                v = std::uint16_t((state = state * 1664525u + 1013904223u) >> 16);
        }
        std::thread([&] {
            for (;;)
                for (const auto& entry : std::filesystem::directory_iterator(folder))
                    if (entry.path().filename().string().starts_with("out.png.")) ::kill(::getpid(), signal_number);
        }).detach();
        imageio::write_picture((folder / "out.png").string(), compose_view(planes, {}), nullptr);
        return 3;  // written whole: the signal came too late
    }
    std::fprintf(stderr,
                 "usage: imageio_probe read|read-unprivileged PATH | interrupt SIGNAL TEMPORARY INPUT | "
                 "interrupt-write SIGNAL FOLDER\n");
    return 2;
}
