// The built plugin as a host sees it: its exported symbols, its entry point, the
// functions it registers, and a filter run through the loaded library.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "frameserver/env/environment.h"
#include "frameserver/env/plugin_loader.h"
#include "plugin/avs25/registry.h"
#include "tests/support/clips.h"
#include "tests/support/debug_capture.h"

namespace om {
namespace {

std::string pluginPath()
{
    const char* dir = std::getenv("OMBREL_BUILD_DIR");
    const std::string build = dir ? dir : server::executableDirectory() + "/..";
    return build + "/om_ombrel.so";
}

const std::string common = "[Y]i[U]i[V]i[offX]i[offY]i[w]i[h]i[mmx]b[isse]b[sse2]b[sse3]b[d3now]b[d3now2]b";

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
    const std::string command = "nm -D " + nmOption + " '" + pluginPath() + "' 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return {"popen failed"};
    std::vector<std::string> symbols;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        symbols.push_back(s.substr(s.rfind(' ') + 1));
    }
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

TEST(Plugin, RegistersEveryFilterInOrderWithItsParameterString)
{
    server::Environment env;
    const server::LoadedPlugin plugin = server::loadPlugin(pluginPath(), &env);
    EXPECT_EQ(plugin.description, "Ombrel: a set of tools to work with masks");
    std::vector<std::pair<std::string, std::string>> registered;
    for (const server::FunctionEntry& f : env.functions()) registered.emplace_back(f.name, f.params);
    EXPECT_EQ(registered, expectedFunctions);
    // A second call registers the same again and returns the same text.
    server::Environment again;
    EXPECT_STREQ(registerFilters(&again), pluginDescription);
    EXPECT_EQ(again.functions().size(), registry().size());
}

TEST(Plugin, LoadedLibraryFiltersFrames)
{
    server::Environment env;
    server::loadPlugin(pluginPath(), &env);
    const PClip clip = test::makeClip(env, 16, 8, 1, [](int, int, int x, int y) { return x + 16 * y; });
    const PVideoFrame f = test::frameOf(env.call("om_invert", {AVSValue(clip)}), 0, env);
    const test::PlaneImage y = test::planeOf(f, 0);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(y.samples[i], 255 - i);
    // An error raised inside the plugin reaches the host as its exception.
    const PClip odd(new server::MemoryClip(test::yv12Info(15, 8, 1), {env.NewVideoFrame(test::yv12Info(16, 8))}));
    EXPECT_THROW(env.call("om_invert", {AVSValue(odd)}), AvisynthError);
}

TEST(DebugLog, LevelThresholdAndBufferLimit)
{
    test::DebugCapture log;
    debugLog(3, "level %d", 3);
    debugLog(4, "level %d", 4);
    EXPECT_EQ(log.messages(), std::vector<std::string>{"level 3"});
    log.clear();
    const std::string longText(3000, 'x');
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
        if (c.variable) setenv(informationVariable, c.variable, 1);
        else unsetenv(informationVariable);
        testing::internal::CaptureStderr();
        debugLog(2, "Edge : using %s detector", "sobel");
        debugLog(0, "the error");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << (c.variable ? c.variable : "(unset)");
    }
    unsetenv(informationVariable);
}

} // namespace
} // namespace om
