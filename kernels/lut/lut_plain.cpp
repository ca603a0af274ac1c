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

void lut16Kernel(std::uint8_t* dst, std::int32_t pitch, std::int32_t width, std::int32_t height,
                 const std::uint8_t* table)
{
    const auto* entries = reinterpret_cast<const std::uint16_t*>(table);
    for (std::int32_t y = 0; y < height; ++y, dst += pitch) {
        auto* row = reinterpret_cast<std::uint16_t*>(dst);
        std::int32_t x = 0;
        // Reads of a group before its writes, as at 8 bits.
        for (; x + 4 <= width; x += 4) {
            const std::uint16_t a = entries[row[x]], b = entries[row[x + 1]];
            const std::uint16_t c = entries[row[x + 2]], d = entries[row[x + 3]];
            row[x] = a;
            row[x + 1] = b;
            row[x + 2] = c;
            row[x + 3] = d;
        }
        for (; x < width; ++x) row[x] = entries[row[x]];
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

void lutxy16Kernel(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src1, std::int32_t src1Pitch,
                   std::int32_t width, std::int32_t height, const std::uint8_t* table)
{
    const auto* entries = reinterpret_cast<const std::uint16_t*>(table);
    for (std::int32_t y = 0; y < height; ++y, dst += dstPitch, src1 += src1Pitch) {
        auto* d = reinterpret_cast<std::uint16_t*>(dst);
        const auto* s = reinterpret_cast<const std::uint16_t*>(src1);
        std::int32_t x = 0;
        // Reads of a group before its writes, as in lutxyKernel.
        for (; x + 4 <= width; x += 4) {
            std::uint16_t v[4];
            for (int i = 0; i < 4; ++i) {
                const std::uint32_t a = d[x + i] < 1023 ? d[x + i] : 1023, b = s[x + i] < 1023 ? s[x + i] : 1023;
                v[i] = entries[a << 10 | b];
            }
            for (int i = 0; i < 4; ++i) d[x + i] = v[i];
        }
        for (; x < width; ++x) {
            const std::uint32_t a = d[x] < 1023 ? d[x] : 1023, b = s[x] < 1023 ? s[x] : 1023;
            d[x] = entries[a << 10 | b];
        }
    }
}

} // namespace om

namespace om::kernels::plain {

constinit const LutImplementation lut{{&lutKernel}, {&lutxyKernel}};
constinit const LutImplementation lut16{{&lut16Kernel}, {&lutxy16Kernel}};

} // namespace om::kernels::plain
