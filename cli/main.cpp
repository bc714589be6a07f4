// zorvane-align: the window's exact alignment for picture files of any size,
// plates and batches, from the command line.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <csignal>
#include <iostream>

#include "cli/job.h"
#include "cli/run.h"
#include "core/memory_reuse.h"
#include "imageio/image_files.h"
#include "imageio/interruption.h"

int main(int argc, char* argv[])
{
    using namespace zorv::cli;
    zorv::keep_freed_memory_for_reuse();
    // A closed standard output is an error the run reports, not a death by signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("zorvane-align");
    QCoreApplication::setApplicationVersion(ZORV_VERSION);
    QCommandLineParser parser;
    add_options(parser);
    try {
        if (!parser.parse(QCoreApplication::arguments())) throw usage_error{parser.errorText().toStdString()};
        if (parser.isSet("help")) {
            std::cout << parser.helpText().toStdString();
            return 0;
        }
        if (parser.isSet("version")) {
            std::cout << "zorvane-align " << ZORV_VERSION << '\n';
            return 0;
        }
        const job j = job_of(parser);
        zorv::imageio::start(argv[0]);
        zorv::imageio::install_interrupt_cleanup();
        return run(j);
    } catch (const usage_error& e) {
        std::cerr << "zorvane-align: " << e.text << " (see zorvane-align --help)\n";
        return 2;
    } catch (const std::exception& e) {  // libvips could not start, say
        std::cerr << "zorvane-align: " << e.what() << "\n";
        return 1;
    }
}
