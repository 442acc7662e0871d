// The module's definitions as a 32-bit Windows library lays them out: the
// types of panel/ with every pointer a 32-bit address of the library's
// memory. Doubles are aligned to 8 bytes inside structures, as the 32-bit
// Windows compilers align them, so these layouts compiled for x86-64 give
// the offsets the 32-bit module uses; tests/windows/layout32_check.cpp
// compiles in the 32-bit build and checks each against panel/'s own type.
#pragma once

#include <cstdint>

namespace drennomar::host::layout32 {

using Address = std::uint32_t;

struct Point {
    std::int32_t x, y;
};

struct ModuleVar {
    std::uint32_t id;
    double var_value;
};

struct ElementHeader {
    std::uint32_t element_type;
    std::int32_t resource_id;
    Point position;
    Address next_element;
    Address failure_systems;
    std::uint32_t image_flags;
    std::uint32_t aux_image_flags;
    Address gauge_header;
};

struct FailureRecord {
    std::uint32_t key;
    std::uint32_t action;
    Address reserved;
};

struct Nonlinearity {
    Point point;
    double value;
    double degrees;
};

struct NeedleElement {
    ElementHeader header;
    Point reference;
    ModuleVar source_var;
    Address update_cb;
    Address nonlinearity;
    std::uint32_t nonlinearity_count;
    double max_degrees_per_tick;
};

struct StringElement {
    ElementHeader header;
    ModuleVar source_var[3];
    std::int32_t box_w;
    std::int32_t box_h;
    std::uint32_t char_count;
    std::uint32_t fg_color;
    std::uint32_t bg_color;
    std::uint32_t hilite_color;
    char font_face[32];
    std::int32_t font_weight;
    std::uint32_t font_charset;
    std::int32_t font_size;
    std::uint32_t draw_text_flags;
    Address highlight_list;
    Address update_cb;
    Address string;
};

struct SliderAxis {
    ModuleVar source_var;
    double scale;
    Address update_cb;
};

struct SliderElement {
    ElementHeader header;
    SliderAxis x;
    SliderAxis y;
};

struct IconElement {
    ElementHeader header;
    ModuleVar source_var;
    Address update_cb;
    std::uint32_t switch_type;
    std::int32_t picture_count;
    double scale;
    double offset;
};

struct MouseRect {
    std::uint32_t rect_flags;
    std::int32_t box_x, box_y, box_w, box_h;
    std::int32_t cursor;
    std::uint32_t help_id;
    std::uint32_t mouse_flags;
    std::uint32_t event_id;
    Address target;  // handler or tooltip text
    Address api_data;
};

struct GaugeHeader {
    std::uint32_t gauge_header_version;
    Address gauge_name;
    Address elements_list;
    Address query_routine;
    Address install_routine;
    Address initialize_routine;
    Address update_routine;
    Address generate_routine;
    Address draw_routine;
    Address kill_routine;
    std::uint32_t size_x_mm;
    std::uint32_t size_y_mm;
    float x_adjust;
    float y_adjust;
    Address mouse_rect;
    Address gauge_callback;
    Address user_data;
    Address parameters;
    Address usage;
};

struct ImportEntry {
    std::uint32_t id;
    Address ptr;
};

inline constexpr int kGaugeTableSlots = 32;

struct ModuleLinkage {
    std::uint32_t module_id;
    Address module_init;
    Address module_deinit;
    std::uint32_t module_flags;
    std::uint32_t module_priority;
    std::uint32_t module_version;
    Address gauge_table[kGaugeTableSlots];
};

/// The panel-services table: twelve routine addresses, in panel/'s order.
inline constexpr int kServiceCount = 12;

}  // namespace drennomar::host::layout32
