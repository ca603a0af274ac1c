// A session with a call memo gives back the clips of calls whose arguments did not
// change, and makes new ones downstream of a changed value.

#include <gtest/gtest.h>

#include "frameserver/script/call_memo.h"
#include "frameserver/script/session.h"

namespace om::server {
namespace {

struct CallMemoTest : ::testing::Test {
    Session session;
    CallMemo memo{2};
    Script script = parseScript("src = BlankClip(32, 16, 4, y=th)\n"
                                "a = src.Trim(1, 2)\n"
                                "b = BlankClip(32, 16, 4).Caption(\"x\")\n"
                                "StackHorizontal(a, b)",
                                "s.om");
    void SetUp() override { session.setCallMemo(&memo); }
    std::map<std::string, AVSValue> run(int th)
    {
        session.setArguments({{"th", AVSValue(th)}});
        std::map<std::string, AVSValue> v;
        v["result"] = session.evaluate(script, &v);
        return v;
    }
    static const void* clip(const std::map<std::string, AVSValue>& v, const char* name)
    {
        return v.at(name).AsClip().operator->();
    }
};

TEST_F(CallMemoTest, ReusesOnlyWhatTheChangedValueDoesNotReach)
{
    const auto first = run(20), same = run(20), other = run(30);
    for (const char* name : {"src", "a", "b", "result"}) EXPECT_EQ(clip(first, name), clip(same, name)) << name;
    EXPECT_EQ(clip(first, "b"), clip(other, "b"));
    for (const char* name : {"src", "a", "result"}) EXPECT_NE(clip(first, name), clip(other, name)) << name;
    // A clip made again has the new value's frames.
    const PVideoFrame f = other.at("src").AsClip()->GetFrame(0, &session.env());
    EXPECT_EQ(f->GetReadPtr(PLANAR_Y)[0], 30);
}

TEST_F(CallMemoTest, KeepsTheClipsOfTheRecentEvaluationsOnly)
{
    run(20);
    const std::size_t one = memo.size();
    run(21);
    run(22); // 20's clips were last used two evaluations ago: still kept
    EXPECT_EQ(memo.size(), one + 2 * 3);
    run(23);
    EXPECT_EQ(memo.size(), one + 2 * 3); // 20's go as 23's come
    const auto again = run(21), twice = run(21);
    EXPECT_EQ(clip(again, "src"), clip(twice, "src"));
}

} // namespace
} // namespace om::server
