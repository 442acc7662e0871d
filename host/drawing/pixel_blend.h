// Laying one premultiplied ARGB32 pixel over another, rounded exactly as
// Cairo rounds OVER, so that every fast path gives the reference's pixels.
#pragma once

#include <cstdint>

namespace drennomar::host {

/// Premultiplied `src` over `dst`.
inline std::uint32_t BlendOver(std::uint32_t src, std::uint32_t dst) {
    std::uint32_t a = src >> 24;
    if (a == 0xFF) return src;
    std::uint32_t ia = 255 - a;
    std::uint32_t rb = (dst & 0xFF00FFu) * ia + 0x800080u;
    rb               = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    std::uint32_t ag = ((dst >> 8) & 0xFF00FFu) * ia + 0x800080u;
    ag               = (ag + ((ag >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
    return src + (rb | ag);
}

}  // namespace drennomar::host
