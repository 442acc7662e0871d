// Compiled by the 32-bit Windows build only: the layouts through which the
// host reads a 32-bit module's definitions (host/library/module_layout32.h)
// must place every field where the module's own compiler places it.
#include <cstddef>

#include "host/library/module_layout32.h"
#include "panel/services.h"

#if defined(_WIN32) && !defined(_WIN64)

namespace l32 = drennomar::host::layout32;

// Fails the build when a field sits at a different byte offset in the module's type than in the
// host's layout; #field turns the field name into the assertion message, so the error names the
// mismatched field.
#define SAME(panel_type, layout_type, field) \
    static_assert(offsetof(panel_type, field) == offsetof(layout_type, field), #field)
// Checks whole-struct size, which catches trailing padding or extra members that the per-field
// offset checks would not see.
#define SAME_SIZE(panel_type, layout_type) static_assert(sizeof(panel_type) == sizeof(layout_type))

// Size is checked first so that any array stride the host derives from these layouts matches the
// module's.
SAME_SIZE(MODULE_VAR, l32::ModuleVar);
SAME(MODULE_VAR, l32::ModuleVar, var_value);
// Offsets are checked field by field so a drift points at the first field whose placement differs,
// not just at a size difference.
SAME_SIZE(ElementHeader, l32::ElementHeader);
SAME(ElementHeader, l32::ElementHeader, position);
SAME(ElementHeader, l32::ElementHeader, next_element);
SAME(ElementHeader, l32::ElementHeader, failure_systems);
SAME(ElementHeader, l32::ElementHeader, image_flags);
SAME(ElementHeader, l32::ElementHeader, aux_image_flags);
SAME(ElementHeader, l32::ElementHeader, gauge_header);
SAME_SIZE(FailureRecord, l32::FailureRecord);
SAME_SIZE(Nonlinearity, l32::Nonlinearity);
SAME(Nonlinearity, l32::Nonlinearity, value);
SAME(Nonlinearity, l32::Nonlinearity, degrees);
SAME_SIZE(NeedleElement, l32::NeedleElement);
SAME(NeedleElement, l32::NeedleElement, reference);
SAME(NeedleElement, l32::NeedleElement, source_var);
SAME(NeedleElement, l32::NeedleElement, update_cb);
SAME(NeedleElement, l32::NeedleElement, nonlinearity);
SAME(NeedleElement, l32::NeedleElement, nonlinearity_count);
SAME(NeedleElement, l32::NeedleElement, max_degrees_per_tick);
SAME_SIZE(StringElement, l32::StringElement);
SAME(StringElement, l32::StringElement, source_var);
SAME(StringElement, l32::StringElement, box_w);
SAME(StringElement, l32::StringElement, char_count);
SAME(StringElement, l32::StringElement, font_face);
SAME(StringElement, l32::StringElement, font_weight);
SAME(StringElement, l32::StringElement, draw_text_flags);
SAME(StringElement, l32::StringElement, highlight_list);
SAME(StringElement, l32::StringElement, update_cb);
SAME(StringElement, l32::StringElement, string);
// SliderAxis is checked on its own because SliderElement embeds it twice, as x and y, so one bad
// axis offset would shift both.
SAME_SIZE(SliderAxis, l32::SliderAxis);
SAME(SliderAxis, l32::SliderAxis, scale);
SAME(SliderAxis, l32::SliderAxis, update_cb);
SAME_SIZE(SliderElement, l32::SliderElement);
SAME(SliderElement, l32::SliderElement, x);
SAME(SliderElement, l32::SliderElement, y);
SAME_SIZE(IconElement, l32::IconElement);
SAME(IconElement, l32::IconElement, source_var);
SAME(IconElement, l32::IconElement, update_cb);
SAME(IconElement, l32::IconElement, switch_type);
SAME(IconElement, l32::IconElement, picture_count);
SAME(IconElement, l32::IconElement, scale);
SAME(IconElement, l32::IconElement, offset);
SAME_SIZE(MouseRect, l32::MouseRect);
SAME(MouseRect, l32::MouseRect, cursor);
SAME(MouseRect, l32::MouseRect, mouse_flags);
SAME(MouseRect, l32::MouseRect, target);
SAME(MouseRect, l32::MouseRect, api_data);
// The module-side name differs from the layout name here, but the same offset and size rules
// apply.
SAME_SIZE(GAUGEHDR, l32::GaugeHeader);
SAME(GAUGEHDR, l32::GaugeHeader, elements_list);
SAME(GAUGEHDR, l32::GaugeHeader, kill_routine);
SAME(GAUGEHDR, l32::GaugeHeader, size_x_mm);
SAME(GAUGEHDR, l32::GaugeHeader, x_adjust);
SAME(GAUGEHDR, l32::GaugeHeader, mouse_rect);
SAME(GAUGEHDR, l32::GaugeHeader, gauge_callback);
SAME(GAUGEHDR, l32::GaugeHeader, usage);
// ImportEntry only has its size checked, so a reordering of its fields with no size change would
// still compile.
SAME_SIZE(ImportEntry, l32::ImportEntry);
SAME_SIZE(ModuleLinkage, l32::ModuleLinkage);
SAME(ModuleLinkage, l32::ModuleLinkage, module_version);
SAME(ModuleLinkage, l32::ModuleLinkage, gauge_table);
// PanelServices must be exactly kServiceCount slots of 4 bytes each; for example, 10 services
// require a 40-byte struct.
static_assert(sizeof(PanelServices) == 4 * l32::kServiceCount);

#endif
