// PngFile where libpng is not available (the browser's build): stb_image reads, stb_image_write
// writes. Compiled instead of PngFile.cpp by engine/CMakeLists.txt.
#include "engine/render/PngFile.h"

#include "engine/base/ErrorLog.h"
#include "engine/base/PngEncoder.h"

#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace engine {

namespace {
/// stb_image does not check the chunks' CRCs, which libpng does: every chunk up to IEND is checked
/// here first, so a damaged file is refused alike in both builds.
bool chunksIntact(const uint8_t* bytes, std::size_t size) {
    if (size < 8 || std::memcmp(bytes, PngEncoder::signature, 8) != 0) {
        return false;
    }
    // Chunks follow the 8-byte signature, each with a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, hence at least 12 bytes. A first chunk with 13 data bytes has its CRC at 29 and
    // the next chunk at 33.
    std::size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t length = (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
                                (uint32_t{bytes[at + 2]} << 8) | uint32_t{bytes[at + 3]};
        // Compared by subtraction, which cannot wrap because the loop ensures at + 12 <= size;
        // adding a huge length to the position could overflow where size_t has 32 bits.
        if (length > size - at - 12) {
            return false;
        }
        const uint8_t* stored = bytes + at + 8 + length;
        const uint32_t crc = (uint32_t{stored[0]} << 24) | (uint32_t{stored[1]} << 16) |
                             (uint32_t{stored[2]} << 8) | uint32_t{stored[3]};
        // The CRC covers type and data but not the length field, hence the start at +4 and the 4
        // extra bytes.
        if (PngEncoder::crc32(bytes + at + 4, length + 4) != crc) {
            return false;
        }
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) {
            return true;
        }
        at += 12 + length;
    }
    // The bytes ran out before an IEND chunk, so the file was cut short.
    return false;
}

// Callback for stb_image_write: context is the vector being filled, and appending keeps the output
// whole however many pieces it arrives in.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const auto* bytes = static_cast<const uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}
} // namespace

bool PngFile::write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4u) {
        return false;
    }
    std::vector<uint8_t> bytes;
    const bool encoded =
        stbi_write_png_to_func(appendBytes, &bytes, width, height, 4, rgba.data(), width * 4) != 0;
    // The temporary file sits beside the target so that rename stays on one file system, and the
    // process id keeps two processes from sharing it.
    const std::string temp = path + ".tmp" + std::to_string(getpid());
    bool saved = false;
    // C stdio rather than iostreams: the browser downloads every library function linked.
    if (encoded) {
        if (std::FILE* out = std::fopen(temp.c_str(), "wb")) {
            saved = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
            // fclose comes first in the condition so the file is closed even after a short write;
            // it also flushes, so its failure means data was lost.
            saved = std::fclose(out) == 0 && saved;
        }
    }
    // Failures to encode, open, write or rename all end here, with the temporary file removed and
    // the target not replaced.
    if (!saved || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        ErrorLog::reportOnce("PNG could not be written: " + path);
        return false;
    }
    return true;
}

bool PngFile::decode(const uint8_t* bytes, std::size_t size, int& width, int& height,
                     std::vector<uint8_t>& rgba, std::string* error) {
    auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    // stb_image takes its length as an int, so a larger size has to be refused before the cast.
    if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
        return fail("no PNG of a readable size");
    }
    if (!chunksIntact(bytes, size)) {
        return fail("not a PNG, cut short or damaged (a chunk's CRC)");
    }
    const int length = static_cast<int>(size);
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so an oversized image is refused before memory is spent on its
    // pixels.
    if (!stbi_info_from_memory(bytes, length, &w, &h, &channels)) {
        return fail(stbi_failure_reason());
    }
    if (static_cast<unsigned>(w) > maxSide || static_cast<unsigned>(h) > maxSide) {
        return fail("larger than " + std::to_string(maxSide) + " pixels a side");
    }
    // The final 4 asks for RGBA whatever the file holds; channels still receives the file's own
    // count.
    stbi_uc* pixels = stbi_load_from_memory(bytes, length, &w, &h, &channels, 4);
    if (!pixels) {
        return fail(stbi_failure_reason());
    }
    rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(pixels);
    // Set only once everything has succeeded, so a failed decode leaves the caller's values alone.
    width = w;
    height = h;
    return true;
}

bool PngFile::read(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                   std::string* error) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        if (error) {
            *error = "cannot be opened";
        }
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    std::size_t got = 0;
    // fread returns 0 on an error as well as at the end; if that loses the tail of the image,
    // decode refuses it for the missing IEND.
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(in);
    return decode(bytes.data(), bytes.size(), width, height, rgba, error);
}

} // namespace engine
