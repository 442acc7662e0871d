#include "host/drawing/png_writer.h"

#include <cairo.h>

namespace drennomar::host {

bool WritePng(const PixelCanvas& canvas, PngAlpha alpha, const std::string& path,
              std::string* error) {
    // Cairo's image formats are the canvas's own words: a surface over the
    // pixels writes them without a copy.
    const cairo_format_t format =
        alpha == PngAlpha::kOpaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(canvas.pixels), format,
                                            canvas.width, canvas.height, canvas.stride);
    cairo_status_t status = cairo_surface_status(surface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status == CAIRO_STATUS_SUCCESS) return true;
    if (error != nullptr) *error = cairo_status_to_string(status);
    return false;
}

}  // namespace drennomar::host
