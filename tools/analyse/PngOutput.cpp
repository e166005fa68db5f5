/*
 * Writes one picture file. Open creates the file before any drawing. Write streams a finished
 * cairo surface into it as PNG through ToFile, then frees the surface, clears cairo's and
 * fontconfig's static data and closes the file. On a failure, or in the destructor when Write
 * never succeeded, the file is removed.
 */
#include "PngOutput.h"

#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstring>

namespace {
// cairo's write callback: a short fwrite becomes CAIRO_STATUS_WRITE_ERROR, which ends the PNG
// stream.
cairo_status_t ToFile(void* File, const unsigned char* Data, unsigned int Length) {
    return std::fwrite(Data, 1, Length, static_cast<std::FILE*>(File)) == Length ? CAIRO_STATUS_SUCCESS
                                                                                 : CAIRO_STATUS_WRITE_ERROR;
}
} // namespace

TPngOutput::~TPngOutput() {
    if (FFile == nullptr) return;
    std::fclose(FFile);
    if (!FDone) std::remove(FPath.c_str());
}

bool TPngOutput::Open(const std::string& Path, std::string& Error) {
    FFile = std::fopen(Path.c_str(), "wb");
    if (FFile == nullptr) {
        Error = "cannot write the picture '" + Path + "': " + std::strerror(errno);
        return false;
    }
    FPath = Path;
    return true;
}

bool TPngOutput::Write(cairo_surface_t* Surface, cairo_status_t DrawStatus, std::string& Error) {
    cairo_status_t status = DrawStatus;
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_write_to_png_stream(Surface, ToFile, FFile);
    cairo_surface_destroy(Surface);
    // The reset comes after the surface is destroyed, so that no cairo object of this picture is
    // still alive.
    cairo_debug_reset_static_data();
    FcFini();
    const bool closed = std::fclose(FFile) == 0;
    FFile = nullptr;
    if (status != CAIRO_STATUS_SUCCESS || !closed) {
        Error = "cannot write the picture '" + FPath + "': " +
                (status != CAIRO_STATUS_SUCCESS ? cairo_status_to_string(status) : std::strerror(errno));
        std::remove(FPath.c_str());
        return false;
    }
    FDone = true;
    return true;
}
