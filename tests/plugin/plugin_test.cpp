// The built plugin as a host sees it: its exported symbols, its entry point, the
// functions it registers, and a filter run through the loaded library.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/errors.h"
#include "frameserver/env/plugin_loader.h"
#include "plugin/avs25/registry.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"

namespace om {
namespace {

// OMBREL_BUILD_DIR names the build directory; when it is unset, the directory above the test's own
// executable is used, so the test does not depend on the working directory.
std::string pluginPath()
{
    const char* dir = std::getenv("OMBREL_BUILD_DIR");
    const std::string build = dir ? dir : server::executableDirectory() + "/..";
    return build + "/om_ombrel.so";
}

// In these strings c is a clip, i an integer, b a boolean and s a string, and a name in brackets
// makes the parameter optional. This constant has to stay above expectedFunctions, which is built
// from it during start-up in order of definition.
const std::string common = "[Y]i[U]i[V]i[offX]i[offY]i[w]i[h]i[mmx]b[isse]b[sse2]b[sse3]b[d3now]b[d3now2]b[clipscale]b";

// The order counts as well as the content, because the test compares the whole list with the
// functions as they were registered.
const std::vector<std::pair<std::string, std::string>> expectedFunctions = {
    {"om_binarize", "c[threshold]i[upper]b" + common},
    {"om_invert", "c" + common},
    {"om_logic", "cc[mode]s" + common},
    {"om_merge", "ccc" + common},
    {"om_convolution", "c[horizontal]s[vertical]s" + common},
    {"om_lut", "c[expr]s[yExpr]s[uExpr]s[vExpr]s" + common},
    {"om_lutxy", "cc[expr]s[yExpr]s[uExpr]s[vExpr]s" + common},
    {"om_edge", "c[mode]s[thY1]i[thY2]i[thC1]i[thC2]i" + common},
    {"om_motion", "c[thY1]i[thY2]i[thC1]i[thC2]i[thT]i[sc_value]i" + common},
    {"om_hysteresis", "cc" + common},
    {"om_expand", "c[thY]i[thC]i[mode]s" + common},
    {"om_inpand", "c[thY]i[thC]i[mode]s" + common},
    {"om_inflate", "c[thY]i[thC]i" + common},
    {"om_deflate", "c[thY]i[thC]i" + common},
};

std::vector<std::string> dynamicSymbols(const std::string& nmOption)
{
    // Error output is joined to the normal output, so a message from nm lands in the list and
    // shows up in the failed comparison.
    const std::string command = "nm -D " + nmOption + " '" + pluginPath() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {"popen failed"};
    std::vector<std::string> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        // The symbol is the last field of a line. Without a space rfind gives npos, and npos + 1
        // wraps to 0, so the whole line is kept.
        symbols.push_back(s.substr(s.rfind(' ') + 1));
    }
    // The exit status is known only after the pipe is closed. The extra entry makes the exact
    // comparison of the exported names fail even if nm printed a plausible list.
    if (pclose(p) != 0) symbols.insert(symbols.begin(), "nm failed");
    return symbols;
}

TEST(Plugin, ExportsOnlyTheEntryPointsOfBothBindings)
{
    EXPECT_EQ(dynamicSymbols("--defined-only"),
              (std::vector<std::string>{"AvisynthPluginInit2", "avisynth_c_plugin_init", "avisynth_c_plugin_init2"}));
    // The C binding looks the host's functions up when called: a host without them
    // (one of the 2.5 interface only) still loads the library.
    for (const std::string& s : dynamicSymbols("--undefined-only")) EXPECT_NE(s.rfind("avs_", 0), 0u) << s;
}

// Both entry points of the one library, as ombrel hosts them.
class BothBindings : public testing::TestWithParam<server::PluginInterface> {};

TEST_P(BothBindings, RegisterEveryFilterInOrderWithItsParameterString)
{
    server::Environment env;
    const server::LoadedPlugin plugin = server::loadPlugin(pluginPath(), &env, GetParam());
    EXPECT_EQ(plugin.description, "Ombrel: a set of tools to work with masks");
    std::vector<std::pair<std::string, std::string>> registered;
    for (const server::FunctionEntry& f : env.functions()) registered.emplace_back(f.name, f.params);
    EXPECT_EQ(registered, expectedFunctions);
}

TEST_P(BothBindings, FilterFramesAndRaiseTheirErrorsInTheHost)
{
    server::Environment env;
    server::loadPlugin(pluginPath(), &env, GetParam());
    // Over 16x8 samples x + 16 * y counts from 0 to 127, so sample i has the value i and its
    // inverse must be 255 - i.
    const PClip clip = test::makeClip(env, 16, 8, 1, [](int, int, int x, int y) { return x + 16 * y; });
    const PVideoFrame f = test::frameOf(env.call("om_invert", {AVSValue(clip)}), 0, env);
    const test::PlaneImage y = test::planeOf(f, 0);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(y.samples[i], 255 - i);
    const PClip odd(new server::MemoryClip(test::yv12Info(15, 8, 1), {env.NewVideoFrame(test::yv12Info(16, 8))}));
    try {
        env.call("om_invert", {AVSValue(odd)});
        ADD_FAILURE() << "an odd width was accepted";
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "om_invert: the clip is 15x8; width and height must be even and positive for 4:2:0");
    }
}

// A source that fails on one frame, with an exception of the program's own.
class FailingClip : public GenericVideoFilter {
public:
    FailingClip(const PClip& c, int failing) : GenericVideoFilter(c), failing_(failing) {}
    PVideoFrame OM_CC GetFrame(int n, IScriptEnvironment* env) override
    {
        // The exception is thrown before the child is asked, and only for the chosen frame. Its
        // type is one the plugin does not raise for its own errors, so the tests can tell whether
        // it was replaced on the way.
        if (n == failing_) throw server::FrameError("frame " + std::to_string(n) + " is missing");
        return child->GetFrame(n, env);
    }

private:
    int failing_;
};

TEST_P(BothBindings, PassASourceFailureToTheCallerAsItWas)
{
    server::Environment env;
    server::loadPlugin(pluginPath(), &env, GetParam());
    const PClip good = test::makeClip(env, 16, 8, 3, [](int n, int, int x, int) { return x + n; });
    const PClip failing(new FailingClip(good, 1));
    // As the first clip, as a second one, and as the previous frame of a temporal filter.
    struct Case {
        AVSValue filtered;
        int failingFrame;
    };
    // Frame 2 is asked of om_motion because it also needs the frame before it, number 1, so the
    // failure comes from the previous frame and not from the current one.
    const Case cases[] = {{env.call("om_invert", {AVSValue(failing)}), 1},
                          {env.call("om_logic", {AVSValue(good), AVSValue(failing)}), 1},
                          {env.call("om_motion", {AVSValue(failing)}), 2}};
    for (const Case& k : cases) {
        const PClip c = k.filtered.AsClip();
        EXPECT_NO_THROW(c->GetFrame(0, &env));
        try {
            // Only FrameError is caught. If a binding turned the failure into another exception
            // type, that would leave this block and fail the test.
            c->GetFrame(k.failingFrame, &env);
            ADD_FAILURE() << "a frame was made over a missing one";
        } catch (const server::FrameError& e) {
            EXPECT_STREQ(e.what(), "frame 1 is missing");
        }
        // The failure is not kept: the next frames are made again.
        EXPECT_NO_THROW(c->GetFrame(0, &env));
    }
}

INSTANTIATE_TEST_SUITE_P(Plugin, BothBindings, testing::Values(server::PluginInterface::Cpp25, server::PluginInterface::C),
                         [](const testing::TestParamInfo<server::PluginInterface>& i) {
                             // These names become part of the test names, so they have to be
                             // unique and made of letters, digits or underscores.
                             return i.param == server::PluginInterface::C ? "CInterface" : "Interface25";
                         });

TEST(Plugin, RegistersAgainOnASecondCall)
{
    server::Environment again;
    // This calls the function linked into the test and not the loaded library. The new environment
    // must receive every entry of the registry once, whatever was registered in this process
    // before.
    EXPECT_STREQ(registerFilters(&again), pluginDescription);
    EXPECT_EQ(again.functions().size(), registry().size());
}

TEST(DebugLog, LevelThresholdAndBufferLimit)
{
    test::DebugCapture log;
    debugLog(3, "level %d", 3);
    debugLog(4, "level %d", 4);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"level 3"});
    log.clear();
    const std::string longText(3000, 'x');
    // The text of 3000 characters is cut to 1023 and stays one message; the rest is dropped and
    // not sent as a second one.
    debugLog(0, "%s", longText.c_str());
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_EQ(log.messages()[0], std::string(1023, 'x'));
}

TEST(DebugLog, WritesErrorsToStandardErrorAndInformationWhenAsked)
{
    struct Case {
        const char* variable; // null: unset
        const char* expected;
    };
    static constexpr Case cases[] = {
        {nullptr, "the error\n"},
        {"0", "the error\n"},
        {"", "the error\n"},
        {"1", "Edge : using sobel detector\nthe error\n"},
    };
    for (const Case& c : cases) {
        // The variable changes between passes in one process, so debugLog has to follow its
        // current value; a value remembered from the first pass would fail the last case. An empty
        // value and 0 act as if it were unset.
        if (c.variable) setenv(informationVariable, c.variable, 1);
        else unsetenv(informationVariable);
        testing::internal::CaptureStderr();
        debugLog(2, "Edge : using %s detector", "sobel");
        debugLog(0, "the error");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << (c.variable ? c.variable : "(unset)");
    }
    // The environment belongs to the whole process, so it is cleared for the tests that run after
    // this one.
    unsetenv(informationVariable);
}

} // namespace
} // namespace om
