// Runs a fuzz target without the fuzzing engine, as a quick test: every file of its
// corpus, then pseudo-random inputs made from the corpus (cut, spliced, with bytes
// changed) and from raw bytes, all from a fixed seed so that a failure repeats.
//
//   fuzz_replay_<name> <corpus directory> [count]

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Loads the whole corpus into memory, passes each input to the linked target, then passes it
// inputs that randomInput derives from that same corpus. One generator runs through all the
// derived inputs, so each depends on every draw before it and on the order of the corpus. The
// target's return value is ignored, so a failure shows only when the target ends the process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Weak, so a target without this function still links; its address is then null, which main tests
// before calling.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

using Bytes = std::vector<std::uint8_t>;

std::vector<Bytes> readCorpus(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file()) files.push_back(entry.path());
    // Directory order is unspecified, and randomInput picks by index: without sorting, the same
    // seed could give other inputs elsewhere.
    std::sort(files.begin(), files.end());
    std::vector<Bytes> corpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

Bytes randomInput(std::mt19937& random, const std::vector<Bytes>& corpus)
{
    // Gives 0 to n - 1, or 0 without a draw when n is 0.
    auto below = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    Bytes out;
    if (corpus.empty() || random() % 4 == 0) {
        out.resize(below(64));
        for (auto& b : out) b = static_cast<std::uint8_t>(random());
        return out;
    }
    out = corpus[below(corpus.size())];
    const int edits = 1 + static_cast<int>(below(4));
    for (int e = 0; e < edits; ++e) {
        switch (random() % 5) {
        case 0: // change a byte
            if (!out.empty()) out[below(out.size())] = static_cast<std::uint8_t>(random());
            break;
        case 1: // drop a run
            if (!out.empty()) {
                const std::size_t at = below(out.size());
                // Drops 1 to 8 bytes, clamped to the end: with size 10, at 8 and a draw of 5,
                // min(10, 14) leaves 2 to drop.
                out.erase(out.begin() + at, out.begin() + std::min(out.size(), at + 1 + below(8)));
            }
            break;
        case 2: { // splice in part of another input
            const Bytes& other = corpus[below(corpus.size())];
            // An empty other gives from 0 and length 0, so nothing is inserted.
            const std::size_t from = below(other.size());
            const std::size_t length = below(other.size() - from + 1);
            out.insert(out.begin() + below(out.size() + 1), other.begin() + from, other.begin() + from + length);
            break;
        }
        case 3: // repeat a run
            if (!out.empty()) {
                const std::size_t at = below(out.size());
                // Copied first, because insert may not take a range from the vector it changes.
                const Bytes run(out.begin() + at, out.begin() + std::min(out.size(), at + 1 + below(16)));
                out.insert(out.begin() + below(out.size() + 1), run.begin(), run.end());
            }
            break;
        default: // cut the end
            out.resize(below(out.size() + 1));
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <corpus directory> [count]\n", argv[0]);
        return 2;
    }
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
    std::vector<Bytes> corpus;
    try {
        corpus = readCorpus(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot read the corpus %s: %s\n", argv[0], argv[1], e.what());
        return 2;
    }
    // Text that is not a number gives 0, so only the corpus runs.
    const long count = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 5000;

    for (const Bytes& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    // A larger count extends the same sequence.
    std::mt19937 random(20240601);
    for (long i = 0; i < count; ++i) {
        const Bytes input = randomInput(random, corpus);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu corpus inputs and %ld generated inputs ran\n", corpus.size(), count);
    return 0;
}
