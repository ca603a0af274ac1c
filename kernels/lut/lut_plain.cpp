#include "kernels/lut/lut.h"

namespace om {

void lutKernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
               const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        std::int32_t x = 0;
        // All reads of a group before its writes: a byte store may alias the table,
        // so a plain loop would keep every lookup behind the previous store.
        for (; x + 4 <= width; x += 4) {
            const std::uint8_t a = table[dst[x]], b = table[dst[x + 1]];
            const std::uint8_t c = table[dst[x + 2]], d = table[dst[x + 3]];
            dst[x] = a;
            dst[x + 1] = b;
            dst[x + 2] = c;
            dst[x + 3] = d;
        }
        for (; x < width; ++x) dst[x] = table[dst[x]];
    }
}

namespace {

inline std::uint8_t pairEntry(const std::uint8_t* table, std::uint8_t d, std::uint8_t s)
{
    return table[(static_cast<std::uint32_t>(d) << 8) | s];
}

} // namespace

void lutxyKernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                 std::int32_t width, std::int32_t height, const std::uint8_t* table)
{
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src1 += src1Pitch) {
        std::int32_t x = 0;
        // Reads of a group before its writes, as in lutKernel: the stores may alias
        // the table and the source as far as the compiler knows.
        for (; x + 8 <= width; x += 8) {
            std::uint8_t v[8];
            for (int i = 0; i < 8; ++i) v[i] = pairEntry(table, dst[x + i], src1[x + i]);
            for (int i = 0; i < 8; ++i) dst[x + i] = v[i];
        }
        for (; x < width; ++x) dst[x] = pairEntry(table, dst[x], src1[x]);
    }
}

} // namespace om

namespace om::kernels::plain {

constinit const LutImplementation lut{{&lutKernel}, {&lutxyKernel}};

} // namespace om::kernels::plain
