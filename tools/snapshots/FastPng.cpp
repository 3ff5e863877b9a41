/*
 * Writes a JUCE image to a PNG file through libpng and a stdio file. The pixels are first copied
 * into one packed RGB or RGBA buffer with a table of row pointers. libpng then writes it through a
 * plain C callback with fast compression and only the Sub filter. Any libpng error jumps back to
 * setjmp, so the function returns false.
 */
#include "tools/snapshots/FastPng.h"

#include <png.h>

#include <cstdio>
#include <vector>

namespace dorva::snapshots
{

namespace
{
// libpng reports errors by longjmp; the callbacks stay plain C.
void fastPngWrite (png_structp png, png_bytep data, png_size_t length)
{
    // The FILE pointer is the one handed to png_set_write_fn in writeFastPng. A short write calls
    // png_error, which longjmps back to setjmp and leaves written false.
    auto* file = static_cast<std::FILE*> (png_get_io_ptr (png));
    if (std::fwrite (data, 1, length, file) != length)
        png_error (png, "write failed");
}

// Nothing to do here, since fclose at the end flushes the stdio buffer.
void fastPngFlush (png_structp) {}
} // namespace

bool writeFastPng (const juce::Image& image, const juce::File& file)
{
    if (! image.isValid())
        return false;

    file.deleteFile();
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        return false;

    const int width = image.getWidth();
    const int height = image.getHeight();
    const bool alpha = image.hasAlphaChannel();
    // Bytes per pixel: 4 with alpha, else 3. For example, a 100x50 RGB image needs a 15000-byte
    // buffer.
    const int channels = alpha ? 4 : 3;

    // Rows are converted before libpng's jump buffer is set, so no C++ object lives across a longjmp.
    std::vector<png_byte> pixels ((size_t) width * (size_t) height * (size_t) channels);
    {
        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
        {
            auto* row = pixels.data() + (size_t) y * (size_t) width * (size_t) channels;
            for (int x = 0; x < width; ++x)
            {
                const auto colour = data.getPixelColour (x, y); // unpremultiplied, as PNG stores it
                *row++ = colour.getRed();
                *row++ = colour.getGreen();
                *row++ = colour.getBlue();
                if (alpha)
                    *row++ = colour.getAlpha();
            }
        }
    }
    std::vector<png_bytep> rows ((size_t) height);
    for (int y = 0; y < height; ++y)
        rows[(size_t) y] = pixels.data() + (size_t) y * (size_t) width * (size_t) channels;

    png_structp png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct (png) : nullptr;
    volatile bool written = false; // read after a longjmp

    // setjmp returns 0 on the first pass. When libpng reports an error it jumps back here with a
    // nonzero value, and the writes below are skipped.
    if (info != nullptr && setjmp (png_jmpbuf (png)) == 0)
    {
        png_set_write_fn (png, out, fastPngWrite, fastPngFlush);
        png_set_compression_level (png, 1);
        png_set_filter (png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, 8,
                      alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_write_info (png, info);
        png_write_image (png, rows.data());
        png_write_end (png, info);
        written = true;
    }

    // This runs after both success and failure. A handle that failed to be created is passed as a
    // null pointer instead of its address.
    png_destroy_write_struct (png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // True only if the PNG was completely written and the file also closed without error.
    return std::fclose (out) == 0 && written;
}

} // namespace dorva::snapshots
