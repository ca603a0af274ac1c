#pragma once
// Building clips and reading frames in tests.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/create_filter.h"
#include "framework/signature.h"
#include "frameserver/env/environment.h"
#include "frameserver/clips/memory_clip.h"

namespace om::test {

// One plane's samples, row by row, without padding.
struct PlaneImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;

    std::uint8_t at(int x, int y) const { return samples[static_cast<std::size_t>(y) * width + x]; }
    std::uint8_t& at(int x, int y) { return samples[static_cast<std::size_t>(y) * width + x]; }
    bool operator==(const PlaneImage&) const = default;
};

PlaneImage planeOf(const PVideoFrame& frame, int plane); // plane: 0 Y, 1 U, 2 V
PlaneImage makePlane(int width, int height, const std::function<std::uint8_t(int x, int y)>& sample);
PlaneImage randomPlane(int width, int height, std::uint32_t seed);

VideoInfo yv12Info(int width, int height, int frames = 1);

// A frame of the environment's pool whose planes are given (sizes must match).
PVideoFrame makeFrame(server::Environment& env, const PlaneImage& y, const PlaneImage& u, const PlaneImage& v);
// A frame whose every plane comes from f(plane, x, y).
PVideoFrame makeFrame(server::Environment& env, int width, int height,
                      const std::function<std::uint8_t(int plane, int x, int y)>& sample);

Ref<server::MemoryClip> makeClip(server::Environment& env, int width, int height, int frames,
                               const std::function<std::uint8_t(int frame, int plane, int x, int y)>& sample);
Ref<server::MemoryClip> clipOfFrames(int width, int height, std::vector<PVideoFrame> frames);

// Registers one filter with the in-process host, as the entry point would.
template <class F>
void registerFilter(server::Environment& env)
{
    env.AddFunction(F::scriptName, hostParamString(F::signature()).c_str(), &createFilter<F>, nullptr);
}

// Calls a registered function and returns frame n of the clip it builds.
PVideoFrame frameOf(const AVSValue& clip, int n, server::Environment& env);

} // namespace om::test
