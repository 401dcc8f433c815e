// Writes a firmware image (docs/firmware-image.md), or a deliberately broken one for tests.
//   kavo-mkfw OUTPUT --version TEXT --model TEXT [--model TEXT]... --payload-size BYTES
//             [--base ADDRESS] [--seed N] [--corrupt-checksum] [--truncate BYTES] [--extra BYTES]
#include "common/firmwareimage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::string output;
    std::string version;
    std::vector<std::string> models;
    std::uint32_t base = kavo::fw::kFlashStart;
    std::uint32_t payloadSize = 0;
    std::uint32_t seed = 1;
    bool corruptChecksum = false;
    std::uint32_t truncate = 0;  // bytes cut from the end
    std::uint32_t extra = 0;     // zero bytes added after the payload
};

int usage(const char* problem)
{
    std::fprintf(stderr,
                 "kavo-mkfw: %s\nusage: kavo-mkfw OUTPUT --version TEXT --model TEXT [--model TEXT]... "
                 "--payload-size BYTES [--base ADDRESS] [--seed N] [--corrupt-checksum] [--truncate BYTES] "
                 "[--extra BYTES]\n",
                 problem);
    return 2;
}

bool parseNumber(const char* text, std::uint32_t& value)
{
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text, &end, 0);
    if (end == text || *end != '\0' || parsed > 0xFFFFFFFFull)
        return false;
    value = static_cast<std::uint32_t>(parsed);
    return true;
}

// Returns an error text, or null when the options are complete.
const char* parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--corrupt-checksum")
            options.corruptChecksum = true;
        else if (arg == "--version" && hasValue)
            options.version = argv[++i];
        else if (arg == "--model" && hasValue)
            options.models.push_back(argv[++i]);
        else if (arg == "--base" && hasValue && parseNumber(argv[i + 1], options.base))
            ++i;
        else if (arg == "--payload-size" && hasValue && parseNumber(argv[i + 1], options.payloadSize))
            ++i;
        else if (arg == "--seed" && hasValue && parseNumber(argv[i + 1], options.seed))
            ++i;
        else if (arg == "--truncate" && hasValue && parseNumber(argv[i + 1], options.truncate))
            ++i;
        else if (arg == "--extra" && hasValue && parseNumber(argv[i + 1], options.extra))
            ++i;
        else if (arg.rfind("--", 0) != 0 && options.output.empty())
            options.output = arg;
        else
            return "bad or incomplete argument";
    }
    if (options.output.empty() || options.version.empty() || options.models.empty())
        return "OUTPUT, --version and --model are needed";
    return nullptr;
}

// Reproducible filler so that each image has a checksum of its own.
std::vector<std::uint8_t> makePayload(std::uint32_t size, std::uint32_t seed)
{
    std::vector<std::uint8_t> payload(size);
    std::uint32_t state = seed == 0 ? 0x9E3779B9u : seed;
    for (std::uint8_t& byte : payload) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(state);
    }
    return payload;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (const char* problem = parseOptions(argc, argv, options))
        return usage(problem);
    std::vector<std::uint8_t> payload = makePayload(options.payloadSize, options.seed);
    std::vector<std::uint8_t> image = kavo::fw::buildImage(options.version, options.models, options.base, payload);
    if (options.corruptChecksum && image.size() > kavo::fw::kHeaderSize)
        image.back() ^= 0xFF;
    image.resize(image.size() - std::min<std::size_t>(options.truncate, image.size()) + options.extra);
    if (!writeFile(options.output, image)) {
        std::fprintf(stderr, "kavo-mkfw: cannot write %s\n", options.output.c_str());
        return 1;
    }
    return 0;
}
