// Frame properties through the C interface's functions: values of each type and their
// errors, arrays, the modes of setting, and what frames copied, viewed or recycled carry.

#include <gtest/gtest.h>

#include <cstring>

#include "frameserver/env/frame_pool.h"
#include "frameserver/env/frame_properties.h"

namespace om::server {
namespace {

// Stores and reads named values through the C functions, first in a pooled frame's map, then in a
// map that belongs to no frame, and last checks through the pool which frames share or inherit
// values. cFrame passes a frame under its C type without keeping it alive, so the caller must hold
// the PVideoFrame meanwhile. The C calls here get null as their first argument. Getters report
// through an error code, and setters and deletion through their return value.
OmCFrame* cFrame(const PVideoFrame& f)
{
    return reinterpret_cast<OmCFrame*>(&*f);
}

// Every frame made from this has the same format and size, which lets the last test expect a
// released frame to be handed out again.
VideoInfo small()
{
    VideoInfo vi;
    vi.width = 64;
    vi.height = 48;
    vi.pixel_type = VideoInfo::CS_YV12;
    return vi;
}

TEST(FrameProperties, ValuesOfEachTypeAndTheErrorsOfAskingAmiss)
{
    FramePool pool;
    const PVideoFrame f = pool.newFrame(small());
    // The writable and read-only pointers reach the same map: what is set or deleted through this
    // one shows through ro below.
    FrameProperties* map = avs_get_frame_props_rw(nullptr, cFrame(f));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(avs_prop_num_keys(nullptr, map), 0);
    EXPECT_EQ(avs_prop_set_int(nullptr, map, "_Matrix", 1, 0), 0);
    EXPECT_EQ(avs_prop_set_float(nullptr, map, "_AbsoluteTime", 0.04, 0), 0);
    // With -1 for the size, the text reads back as far as its zero byte.
    EXPECT_EQ(avs_prop_set_data(nullptr, map, "Name", "clip one\0tail", -1, 0), 0);
    // An explicit size makes the zero byte part of the value, so three bytes come back.
    EXPECT_EQ(avs_prop_set_data_h(nullptr, map, "Blob", "a\0b", 3, 0, 0), 0);

    // Names in sorted order, each with its type.
    const FrameProperties* ro = avs_get_frame_props_ro(nullptr, cFrame(f));
    ASSERT_EQ(avs_prop_num_keys(nullptr, ro), 4);
    // The order is by byte value, so capitals come before the underscore.
    const char* expected[] = {"Blob", "Name", "_AbsoluteTime", "_Matrix"};
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(avs_prop_get_key(nullptr, ro, i), expected[i]);
    EXPECT_EQ(avs_prop_get_key(nullptr, ro, 4), nullptr);
    EXPECT_EQ(avs_prop_get_type(nullptr, ro, "_Matrix"), 'i');
    EXPECT_EQ(avs_prop_get_type(nullptr, ro, "_AbsoluteTime"), 'f');
    EXPECT_EQ(avs_prop_get_type(nullptr, ro, "Name"), 's');
    // An absent name has type 'u' and -1 elements, unlike a name that exists with no values, which
    // has 0.
    EXPECT_EQ(avs_prop_get_type(nullptr, ro, "absent"), 'u');
    EXPECT_EQ(avs_prop_num_elements(nullptr, ro, "absent"), -1);

    // Starts at a value that is not success, so the 0 checked after the first getter must have
    // been written by it.
    int error = -1;
    EXPECT_EQ(avs_prop_get_int(nullptr, ro, "_Matrix", 0, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(avs_prop_get_float(nullptr, ro, "_AbsoluteTime", 0, &error), 0.04);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(avs_prop_get_data(nullptr, ro, "Name", 0, &error), "clip one");
    EXPECT_EQ(avs_prop_get_data_size(nullptr, ro, "Blob", 0, &error), 3);
    EXPECT_EQ(std::memcmp(avs_prop_get_data(nullptr, ro, "Blob", 0, &error), "a\0b", 3), 0);
    EXPECT_EQ(avs_prop_get_data_type_hint(nullptr, ro, "Blob", 0, &error), 0);
    // Data set without a hint reports -1; Blob was given the hint 0 and reports that.
    EXPECT_EQ(avs_prop_get_data_type_hint(nullptr, ro, "Name", 0, &error), -1);

    struct Amiss {
        const char* key;
        char asked; // the getter used
        int index;
        int error;
    };
    // The codes are 1 for an absent name, 2 for a value of another type and 4 for an index out of
    // range, below zero included.
    const Amiss amiss[] = {{"absent", 'i', 0, 1}, {"_Matrix", 'f', 0, 2}, {"Name", 'i', 0, 2},
                           {"_Matrix", 's', 0, 2}, {"_Matrix", 'i', 1, 4}, {"_Matrix", 'i', -1, 4},
                           {"Name", 's', 1, 4}};
    for (const Amiss& a : amiss) {
        // Reset for each case, so a code left by the one before cannot pass for this one's.
        error = -1;
        switch (a.asked) {
        case 'i': EXPECT_EQ(avs_prop_get_int(nullptr, ro, a.key, a.index, &error), 0); break;
        case 'f': EXPECT_EQ(avs_prop_get_float(nullptr, ro, a.key, a.index, &error), 0.0); break;
        default: EXPECT_EQ(avs_prop_get_data(nullptr, ro, a.key, a.index, &error), nullptr); break;
        }
        EXPECT_EQ(error, a.error) << a.key << " as " << a.asked << " at " << a.index;
    }
    // Without an error to report into, a getter still answers.
    EXPECT_EQ(avs_prop_get_int(nullptr, ro, "absent", 0, nullptr), 0);

    // Deletion returns 1 when it removed the name and 0 when there was none.
    EXPECT_EQ(avs_prop_delete_key(nullptr, map, "Name"), 1);
    EXPECT_EQ(avs_prop_delete_key(nullptr, map, "Name"), 0);
    EXPECT_EQ(avs_prop_num_keys(nullptr, ro), 3);
    avs_clear_map(nullptr, map);
    EXPECT_EQ(avs_prop_num_keys(nullptr, ro), 0);
}

TEST(FrameProperties, ModesAndArrays)
{
    FrameProperties p;
    // Appending adds values of the name's type only; touching makes the name with none.
    EXPECT_EQ(avs_prop_set_int(nullptr, &p, "k", 5, 1), 0);
    EXPECT_EQ(avs_prop_set_int(nullptr, &p, "k", 6, 1), 0);
    // The refused append returns 1 and leaves both integers as they were.
    EXPECT_EQ(avs_prop_set_float(nullptr, &p, "k", 1.5, 1), 1);
    EXPECT_EQ(avs_prop_num_elements(nullptr, &p, "k"), 2);
    int error = -1;
    const std::int64_t* ints = avs_prop_get_int_array(nullptr, &p, "k", &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(ints[0], 5);
    EXPECT_EQ(ints[1], 6);
    EXPECT_EQ(avs_prop_set_int(nullptr, &p, "k", 7, 2), 0); // touching an existing name changes nothing
    EXPECT_EQ(avs_prop_num_elements(nullptr, &p, "k"), 2);
    // Mode 2 creates the name with its type but drops the value given, so reading index 0 below
    // fails with 4, not with 1 for an absent name.
    EXPECT_EQ(avs_prop_set_float(nullptr, &p, "t", 0, 2), 0);
    EXPECT_EQ(avs_prop_get_type(nullptr, &p, "t"), 'f');
    EXPECT_EQ(avs_prop_num_elements(nullptr, &p, "t"), 0);
    avs_prop_get_float(nullptr, &p, "t", 0, &error);
    EXPECT_EQ(error, 4);
    // Replacing takes the new value's type.
    EXPECT_EQ(avs_prop_set_float(nullptr, &p, "k", 2.5, 0), 0);
    // Both integers are gone: replacing discards all the old values whatever their type.
    EXPECT_EQ(avs_prop_get_type(nullptr, &p, "k"), 'f');
    EXPECT_EQ(avs_prop_num_elements(nullptr, &p, "k"), 1);

    // 1e300 is too large for a float, so storing the values in less than double precision would
    // show.
    const double floats[] = {0.25, -1, 1e300};
    EXPECT_EQ(avs_prop_set_float_array(nullptr, &p, "f", floats, 3), 0);
    const double* back = avs_prop_get_float_array(nullptr, &p, "f", &error);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(std::vector<double>(back, back + 3), std::vector<double>(floats, floats + 3));
    EXPECT_EQ(avs_prop_get_int_array(nullptr, &p, "f", &error), nullptr);
    EXPECT_EQ(error, 2);

    EXPECT_EQ(avs_prop_set_int(nullptr, &p, "", 1, 0), 1);
    // One line for each name in sorted order, its values joined by commas; a name without values
    // keeps its line.
    EXPECT_EQ(p.text(), "f=0.25, -1, 1e+300\nk=2.5\nt=\n");
}

TEST(FrameProperties, CopiesAndViewsCarryThemAndARecycledFrameHasNone)
{
    FramePool pool;
    PVideoFrame f = pool.newFrame(small());
    propertiesOf(*f).set("_FieldBased", std::int64_t{2});
    propertiesOf(*f).set("Text", FrameProperties::Data{"kept", FrameProperties::DataHint::Text});
    // A copy by value, so later changes to any frame's map leave it as it is.
    const FrameProperties original = propertiesOf(*f);

    const PVideoFrame copy = pool.copyOf(*f);
    EXPECT_EQ(propertiesOf(*copy), original);
    PVideoFrame view = pool.view(*f, 0, f->GetPitch(), 32, 24, 0, 0, 0);
    EXPECT_EQ(propertiesOf(*view), original);
    // Each has its own: changing one leaves the others.
    propertiesOf(*copy).set("_FieldBased", std::int64_t{0});
    EXPECT_EQ(propertiesOf(*f), original);

    PVideoFrame other = pool.newFrame(small());
    // The source comes first, then the frame that receives the properties.
    avs_copy_frame_props(nullptr, cFrame(f), cFrame(other));
    EXPECT_EQ(propertiesOf(*other), original);

    // f's buffer back in the pool (its view gone too): the frame handed out next is it, bare.
    const VideoFrame* was = &*f;
    f = PVideoFrame();
    view = PVideoFrame();
    const PVideoFrame again = pool.newFrame(small());
    // Fatal, because an empty map proves something only if this is the very frame that carried
    // properties before. copy and other are still held, so neither can be handed out here.
    ASSERT_EQ(&*again, was);
    EXPECT_TRUE(propertiesOf(*again).empty());
}

} // namespace
} // namespace om::server
