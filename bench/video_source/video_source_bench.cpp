// VideoSource's own figures on one file: the time to open it (index and first
// picture) against one decode of the whole file, and how much is decoded for random
// requests against the distance from each request's key frame.
//
// usage: video_source_bench FILE [DECODER_THREADS] [REQUESTS]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>

#include "frameserver/sources/video_file.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start)
{
    // The steady clock cannot be set back or forward during a run, so a difference is always a
    // true elapsed time.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// Measures one reader for opening and decoding in order, then a second one for random requests.
// Returns 2 when the file argument is absent, 1 when an exception ends the run and 0 after both
// reports.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: video_source_bench FILE [DECODER_THREADS] [REQUESTS]\n");
        return 2;
    }
    try {
        om::server::VideoFileOptions options;
        options.decoderThreads = argc > 2 ? std::atoi(argv[2]) : 1;
        const int requests = argc > 3 ? std::atoi(argv[3]) : 100;
        // The smallest cache that still holds a frame, so that few random requests are answered
        // without decoding.
        options.cacheFrames = 1;

        auto start = std::chrono::steady_clock::now();
        auto file = om::server::VideoFile::open(argv[1], argv[1], options);
        const double openSeconds = secondsSince(start);
        const int frames = file->info().frames;

        start = std::chrono::steady_clock::now();
        // The frames are requested in rising order and dropped at once, which makes this the
        // baseline for the opening time.
        for (int n = 0; n < frames; ++n) file->frame(n);
        const double decodeSeconds = secondsSince(start);

        // A fresh reader, so that no request finds its frame cached from the pass above.
        auto random = om::server::VideoFile::open(argv[1], argv[1], options);
        // A fixed seed repeats the same requests on each run with the same file and library, so
        // two runs can be compared.
        std::mt19937 generator(12345);
        std::uniform_int_distribution<int> pick(0, frames - 1);
        double distance = 0;
        // The counters are read after opening, so whatever the reader decoded to open the file is
        // left out of the figures per request.
        const std::int64_t before = random->picturesDecoded(), packetsBefore = random->packetsDecoded();
        start = std::chrono::steady_clock::now();
        for (int k = 0; k < requests; ++k) {
            const int n = pick(generator);
            // Counts both ends: for frame 25 with decoding starting at 12, the distance is 25 - 12
            // + 1 = 14 frames.
            distance += n - random->decodeStart(n) + 1;
            random->frame(n);
        }
        const double randomSeconds = secondsSince(start);
        const double decoded = static_cast<double>(random->picturesDecoded() - before);
        const double packets = static_cast<double>(random->packetsDecoded() - packetsBefore);

        std::printf("file: %s, %dx%d, %d frames, %s (%s), longest group %d, decoder threads %d\n", argv[1],
                    file->info().width, file->info().height, frames, file->info().codec.c_str(),
                    file->info().sourceFormat.c_str(), file->info().longestGop, options.decoderThreads);
        // A ratio below 1 means that opening took less time than decoding everything. The picture
        // and seek counts are the reader's totals, with no starting value subtracted.
        std::printf("open (index and first picture): %.3f s; one decode in order: %.3f s (%.1f fps, %lld pictures "
                    "decoded, %lld seeks); ratio %.3f\n",
                    openSeconds, decodeSeconds, frames / decodeSeconds, static_cast<long long>(file->picturesDecoded()),
                    static_cast<long long>(file->seeks()), openSeconds / decodeSeconds);
        // A picture ratio of 1 means as many pictures were decoded as lie between the decode
        // starts and the requested frames.
        std::printf("%d random requests: %.3f s; per request %.1f pictures decoded from %.1f packets, against %.1f "
                    "frames from the key frame before it; ratio %.3f (pictures), %.3f (packets); %lld seeks\n",
                    requests, randomSeconds, decoded / requests, packets / requests, distance / requests,
                    decoded / distance, packets / distance, static_cast<long long>(random->seeks()));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "video_source_bench: %s\n", e.what());
        return 1;
    }
}
