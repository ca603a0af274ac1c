// The plugin's entry point ombrel calls: the C interface's by default (it takes every
// format), the 2.5 one when asked for, which keeps to 8-bit 4:2:0.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "tests/support/frameserver_files.h"

namespace om {
namespace {

TEST(PluginInterface, TheCInterfaceIsTheDefaultAndTwoPointFiveIsForced)
{
    test::ScratchDir dir;
    test::writeFile(dir.file("s.om"), "BlankClip(16, 8, 1, pixel_type=\"YUV444P16\", y=100).om_invert()\n");
    const std::string ombrel = test::buildDirectory() + "/ombrel render " + dir.file("s.om") + " -o - ";
    const test::CommandResult byDefault = test::runShell(ombrel);
    ASSERT_EQ(byDefault.status, 0) << byDefault.err;
    const std::string frame = byDefault.out.substr(byDefault.out.find('\n') + 1);
    ASSERT_EQ(frame.size(), 6u + 16 * 8 * 3 * 2);
    std::uint16_t luma;
    std::memcpy(&luma, frame.data() + 6, 2); // after "FRAME\n"
    EXPECT_EQ(luma, 65535 - (100 << 8));
    EXPECT_EQ(test::runShell(ombrel + "--plugin-interface c").out, byDefault.out);

    const test::CommandResult forced = test::runShell(ombrel + "--plugin-interface 2.5");
    EXPECT_EQ(forced.status, 1);
    EXPECT_NE(forced.err.find("om_invert: the clip is 16-bit 4:4:4; it must be 8-bit planar 4:2:0"), std::string::npos)
        << forced.err;
}

} // namespace
} // namespace om
