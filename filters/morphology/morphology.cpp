/*
 * Maps a mode name to a neighbourhood, uses it to pick a kernel for each plane, and later runs
 * that kernel with the threshold belonging to the plane.
 */
#include "filters/morphology/morphology.h"

namespace om {

std::optional<Neighbourhood> neighbourhoodNamed(std::string_view mode)
{
    if (mode == "square") return Neighbourhood::Square;
    if (mode == "horizontal") return Neighbourhood::Horizontal;
    if (mode == "vertical") return Neighbourhood::Vertical;
    if (mode == "both") return Neighbourhood::Both;
    return std::nullopt;
}

void Morphology::pickExtremumKernels(std::string_view mode, ExtremumRules rules, const char* unknownModeMessage)
{
    const std::optional<Neighbourhood> n = neighbourhoodNamed(mode);
    if (!n) {
        setError(unknownModeMessage);
        return;
    }
    // The enumerator's value indexes the four-entry rule array, so the order of Neighbourhood has
    // to match the order of that array.
    const int i = static_cast<int>(*n);
    kernels_ = pickPerPlane(kernels::extremumTable,
                            [rules, i](const kernels::ExtremumImplementation& e) { return (e.*rules)[i]; });
}

void Morphology::processPlane(int plane, const Plane& dst, const SourcePlane& src1, const SourcePlane&,
                              const SourcePlane&, std::int32_t width, std::int32_t height)
{
    // Plane 0 is limited by thY, while both chroma planes share thC.
    kernels_[plane](dst.pointer, dst.pitch, src1.pointer, src1.pitch, plane == 0 ? thY : thC, width, height);
}

} // namespace om
