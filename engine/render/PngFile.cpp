/*
 * Converts between PNG data and 8-bit RGBA rows through libpng's simplified API. Writing encodes
 * to memory and leaves the file itself to FileUtils. Reading a file and decoding bytes differ only
 * in how libpng is started; both pass the begun image to finishRead, which checks, decodes and
 * releases it. The caller's width, height and pixels are assigned only after a decode succeeds.
 */
#include "engine/render/PngFile.h"

#include "engine/base/ErrorLog.h"
#include "engine/platform/FileUtils.h"

#include <png.h>


namespace engine {

bool PngFile::write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4u) {
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // Encoded in memory first, then written as every other file is (FileUtils), which never puts
    // it in place of anything but a regular file.
    png_alloc_size_t size = 0;
    std::vector<uint8_t> bytes;
    // A first pass without a buffer only measures the encoded size; the second pass below fills a
    // buffer of that size. A row stride of 0 means tightly packed rows.
    bool encoded = png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr) != 0;
    if (encoded) {
        bytes.resize(size);
        encoded = png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
    }
    png_image_free(&image);
    if (!encoded) {
        ErrorLog::reportOnce("PNG could not be encoded: " + path);
        return false;
    }
    // The second pass set size to the bytes it really wrote, so that count is saved, not the
    // length of the vector.
    if (!FileUtils::getInstance()->writeFileAtomically(path, bytes.data(), size)) {
        ErrorLog::reportOnce("PNG could not be written: " + path);
        return false;
    }
    return true;
}

namespace {
/// Finishes a read begun by libpng: the size checked first, then every colour type, bit depth and
/// palette decoded as 8-bit RGBA with straight alpha.
bool finishRead(png_image& image, bool begun, int& width, int& height, std::vector<uint8_t>& rgba,
                std::string* error) {
    // Every refusal goes through here, so libpng's read state is released whichever check failed.
    auto fail = [&image, error](const std::string& why) {
        if (error) {
            *error = why;
        }
        png_image_free(&image);
        return false;
    };
    if (!begun) {
        return fail(image.message);
    }
    // Checked before the buffer is allocated, since the header alone decides its size: 16384 by
    // 16384 pixels already take 1 GiB.
    if (image.width > PngFile::maxSide || image.height > PngFile::maxSide) {
        return fail("larger than " + std::to_string(PngFile::maxSide) + " pixels a side");
    }
    // Must precede PNG_IMAGE_SIZE, which depends on the format: a 10 by 10 image needs 400 bytes
    // as RGBA but only 100 as 8-bit grey.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
        return fail(image.message);
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    rgba = std::move(out);
    return true;
}
} // namespace

bool PngFile::read(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba,
                   std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool begun = png_image_begin_read_from_file(&image, path.c_str()) != 0;
    return finishRead(image, begun, width, height, rgba, error);
}

bool PngFile::decode(const uint8_t* bytes, std::size_t size, int& width, int& height,
                     std::vector<uint8_t>& rgba, std::string* error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const bool begun = png_image_begin_read_from_memory(&image, bytes, size) != 0;
    return finishRead(image, begun, width, height, rgba, error);
}

} // namespace engine
