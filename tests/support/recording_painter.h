// A painter that paints nothing and writes down what it was asked to
// paint: which part of the frame, inside which rectangle.
#pragma once

#include <string>
#include <vector>

#include "host/frame/frame_model.h"

namespace drennomar::testing {

class RecordingPainter : public host::FramePainter {
  public:
    struct Call {
        enum Kind { kBackground, kElement, kPlaceholder } kind;
        int element = -1;       // kElement: the element's index in the gauge
        std::string reference;  // kPlaceholder
        host::PixelRect clip;
    };

    void PaintBackground(const host::FrameModel&, const host::PixelCanvas&,
                         const host::PixelRect& clip) override {
        calls.push_back({Call::kBackground, -1, {}, clip});
    }
    void PaintElement(const host::FrameModel&, const host::FrameElement& e,
                      const host::PixelCanvas&, const host::PixelRect& clip) override {
        calls.push_back({Call::kElement, e.index, {}, clip});
    }
    void PaintPlaceholder(const host::FrameModel&, const host::FramePlaceholder& p,
                          const host::PixelCanvas&, const host::PixelRect& clip) override {
        calls.push_back({Call::kPlaceholder, -1, p.reference, clip});
    }

    /// The gauge element indices painted, in order.
    std::vector<int> Elements() const {
        std::vector<int> out;
        for (const Call& c : calls) {
            if (c.kind == Call::kElement) out.push_back(c.element);
        }
        return out;
    }

    std::vector<Call> calls;
};

}  // namespace drennomar::testing
