// A picture file: opened first, so that a path that cannot be written fails before any work is done;
// written once, from a cairo surface; removed again unless the picture was written whole.
#pragma once

#include <cairo.h>

#include <cstdio>
#include <string>

class TPngOutput {
public:
    TPngOutput() = default;
    ~TPngOutput();
    TPngOutput(const TPngOutput&) = delete;
    TPngOutput& operator=(const TPngOutput&) = delete;

    bool Open(const std::string& Path, std::string& Error);
    // Writes Surface as PNG unless drawing it already failed with DrawStatus, and hands cairo's and
    // fontconfig's caches back, so that leak checkers see none. Takes Surface over.
    bool Write(cairo_surface_t* Surface, cairo_status_t DrawStatus, std::string& Error);

private:
    std::string FPath;
    std::FILE* FFile = nullptr;
    bool FDone = false;
};
