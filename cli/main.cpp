// ombrel: runs mask-filter scripts on YUV4MPEG2 video.

#include <csignal>
#include <cstdio>
#include <exception>
#include <new>

#include "cli/commands.h"
#include "cli/preview_command.h"
#include "host/error.h"
#include "cli/options.h"
#include "frameserver/sinks/output_file.h"

// A usage error ends with status 2 and the other failures caught here with 1, each reported on
// standard error. Parsing and the commands all run inside the try, so they can simply throw.
int main(int argc, char** argv)
{
    using namespace om::cli;
    // A closed pipe is reported as a write error instead of ending the program silently.
    std::signal(SIGPIPE, SIG_IGN);
    om::server::OutputFile::removeOnSignals();
    try {
        const Options o = parseOptions(argc, argv);
        if (o.version) {
            std::printf("ombrel 0.1\n");
            return 0;
        }
        if (o.help) {
            std::fputs(helpText(o.command).c_str(), stdout);
            // Standard output may be buffered, so a failed write can show up only at the flush.
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (o.command == "render") return renderCommand(o);
        if (o.command == "info") return infoCommand(o);
        if (o.command == "bench") return benchCommand(o);
        if (o.command == "stats") return statsCommand(o);
        if (o.command == "preview") return previewCommand(o);
        // parseOptions lets only known commands through, so what is left here is functions.
        return functionsCommand(o);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ombrel: %s\n", e.what());
        return 2;
    } catch (const AvisynthError& e) {
        // The text of this error is in its msg member, not in what().
        std::fprintf(stderr, "ombrel: %s\n", e.msg);
        return 1;
    } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception too, so its handler has to come before the general one.
        std::fprintf(stderr, "ombrel: out of memory\n");
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ombrel: %s\n", e.what());
        return 1;
    }
}
