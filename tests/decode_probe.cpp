// Decodes one picture file and writes it to standard output as a 24-bit BMP,
// or the failure's text to standard error with status 1. The picture-file
// tests run it with different heap contents: a decoded picture must not
// change with them.

#include <cstdio>
#include <exception>

#include "platform/bmp_file.h"
#include "platform/picture_file.h"

int main(int argc, char** argv)
{
    if (argc != 2) return 2;
    try {
        const std::vector<std::uint8_t> bmp = zorv::encode_bmp24(zorv::read_picture_file(argv[1]));
        return std::fwrite(bmp.data(), 1, bmp.size(), stdout) == bmp.size() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fputs(e.what(), stderr);
        return 1;
    }
}
