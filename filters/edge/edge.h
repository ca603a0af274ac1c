#pragma once
// om_edge: each processed plane becomes an edge map in a new frame. A 3 x 3 operator
// (sobel, roberts, laplace or a custom matrix) gives a magnitude from 0 to 255 that
// two thresholds turn into 0, the magnitude or 255. Neighbours outside the region are
// replaced by the nearest sample inside it.

#include <cstdint>
#include <string_view>

#include "framework/declared_parameters.h"
#include "framework/filter.h"
#include "framework/frame_layout.h"
#include "framework/signature.h"
#include "kernels/edge/edge.h"

namespace om {

// Reads a custom matrix text into the ten-integer record: nine coefficients, then
// `normalize` from a tenth word or from the sum of their absolute values. False when
// the text has fewer than nine words.
bool readCustomMatrix(std::string_view text, std::int16_t matrix[10]);

class Edge : public PlaneFilter<Edge> {
public:
    static constexpr const char* scriptName = "om_edge";
    static constexpr FrameLayout layout = layouts::newFrameOneClip;
    static auto declaredParameters()
    {
        return std::tuple{textParameter("mode", "sobel", &Edge::modeText),
                          levelParameter("thY1", 10, &Edge::thY1),
                          levelParameter("thY2", 10, &Edge::thY2),
                          levelParameter("thC1", 10, &Edge::thC1),
                          levelParameter("thC2", 10, &Edge::thC2)};
    }
    static Signature signature() { return declaredSignature<Edge>(); }

    explicit Edge(const Parameters& parameters);

    const std::int16_t* matrix() const { return matrix_; }
    // The kernel chosen for each plane (benchmarks time it alone).
    const PlaneKernels<EdgeKernel>& planeKernels() const { return kernels_; }

private:
    friend PlaneFilter<Edge>;
    void processPlane(int plane, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                      const SourcePlane&, std::int32_t width, std::int32_t height);

    std::string modeText; // a detector's name or a custom matrix
    std::int32_t thY1 = 10;
    std::int32_t thY2 = 10;
    std::int32_t thC1 = 10;
    std::int32_t thC2 = 10;
    // The nine coefficients and `normalize`, one record as the kernels take it.
    std::int16_t matrix_[10] = {};
    PlaneKernels<EdgeKernel> kernels_{};
};

} // namespace om
