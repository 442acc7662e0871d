// The page's files, built into the program (see embed_page.cmake).
#pragma once

#include <cstddef>
#include <string_view>

namespace drennomar::host::live {

struct PageFile {
    const char* route;  // "/app.js"
    const char* type;   // its Content-Type
    const unsigned char* data;
    std::size_t size;
};

/// The page's files, ended by an entry whose route is null.
extern const PageFile kPageFiles[];

}  // namespace drennomar::host::live
