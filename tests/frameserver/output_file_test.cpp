// What replacing an output leaves behind: the old file's permissions, symbolic links
// written through, hard links, and names as long as the system allows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "frameserver/sinks/output_file.h"
#include "tests/support/frameserver_files.h"

namespace om {
namespace {

using server::OutputFile;

void writeAndCommit(const std::string& path, const std::string& bytes)
{
    OutputFile out(path);
    ASSERT_EQ(::write(out.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    out.commit();
}

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(OutputFile, AReplacedFileKeepsItsModeAndIsNeverMoreOpenMeanwhile)
{
    test::ScratchDir dir;
    const std::string path = dir.file("out.y4m");
    const mode_t umaskWas = ::umask(022);
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}, mode_t{0660}, mode_t{0755}}) {
        SCOPED_TRACE(mode);
        test::writeFile(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        OutputFile out(path);
        struct stat st {};
        ASSERT_EQ(::fstat(out.fd(), &st), 0);
        // While it is written, no one reads it who could not read the old file.
        EXPECT_EQ(st.st_mode & 0777 & ~mode, 0u);
        ASSERT_EQ(::write(out.fd(), "new", 3), 3);
        out.commit();
        EXPECT_EQ(modeOf(path), mode);
        EXPECT_EQ(test::readFile(path), "new");
    }
    // A new file gets what new files get: 0666 less the umask.
    writeAndCommit(dir.file("fresh.y4m"), "x");
    EXPECT_EQ(modeOf(dir.file("fresh.y4m")), mode_t{0644});
    ::umask(umaskWas);
}

TEST(OutputFile, ASymbolicLinkIsWrittenThroughToItsTarget)
{
    test::ScratchDir dir;
    ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0755), 0);
    test::writeFile(dir.file("real/target.y4m"), "old");
    ASSERT_EQ(::chmod(dir.file("real/target.y4m").c_str(), 0600), 0);
    // A relative link read from its own folder, and a link to that link.
    ASSERT_EQ(::symlink("real/target.y4m", dir.file("link.y4m").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("link.y4m").c_str(), dir.file("second.y4m").c_str()), 0);
    // A link to nothing yet: the target is created.
    ASSERT_EQ(::symlink("real/later.y4m", dir.file("dangling.y4m").c_str()), 0);

    writeAndCommit(dir.file("second.y4m"), "new");
    writeAndCommit(dir.file("dangling.y4m"), "made");

    EXPECT_EQ(test::readFile(dir.file("real/target.y4m")), "new");
    EXPECT_EQ(modeOf(dir.file("real/target.y4m")), mode_t{0600});
    EXPECT_EQ(test::readFile(dir.file("real/later.y4m")), "made");
    for (const char* link : {"link.y4m", "second.y4m", "dangling.y4m"}) {
        struct stat st {};
        EXPECT_TRUE(::lstat(dir.file(link).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << link;
    }
    // No temporary file is left beside the links or the targets.
    EXPECT_EQ(test::listFolder(dir.path()), "dangling.y4m link.y4m real second.y4m");
    EXPECT_EQ(test::listFolder(dir.file("real")), "later.y4m target.y4m");
}

TEST(OutputFile, APipeIsWrittenAsItIsEvenThroughALink)
{
    test::ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", dir.file("out.y4m").c_str()), 0);
    // The read end first, so that opening the write end does not wait.
    const int reader = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    writeAndCommit(dir.file("out.y4m"), "frames");
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 6);
    EXPECT_STREQ(got, "frames");
    ::close(reader);
    struct stat st {};
    EXPECT_TRUE(::stat(dir.file("fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    EXPECT_EQ(test::listFolder(dir.path()), "fifo out.y4m");
}

TEST(OutputFile, ALinkLoopOrALinkToAFolderIsRefusedAndLeavesNothing)
{
    test::ScratchDir dir;
    ASSERT_EQ(::symlink("b", dir.file("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.file("b").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub", dir.file("folder").c_str()), 0);
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {Case{"a", "through its symbolic link: Too many levels of symbolic links"},
                          Case{"folder", " is a folder"}}) {
        try {
            OutputFile out(dir.file(c.name));
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(test::listFolder(dir.path()), "a b folder sub");
}

TEST(OutputFile, AHardLinkedFileIsReplacedUnderThisNameOnly)
{
    test::ScratchDir dir;
    test::writeFile(dir.file("out.y4m"), "old");
    ASSERT_EQ(::link(dir.file("out.y4m").c_str(), dir.file("other.y4m").c_str()), 0);
    OutputFile out(dir.file("out.y4m"));
    EXPECT_EQ(out.otherLinks(), 1);
    ASSERT_EQ(::write(out.fd(), "new", 3), 3);
    out.commit();
    EXPECT_EQ(test::readFile(dir.file("out.y4m")), "new");
    EXPECT_EQ(test::readFile(dir.file("other.y4m")), "old");
}

TEST(OutputFile, NamesUpToTheSystemLimitAreAccepted)
{
    test::ScratchDir dir;
    std::string accented; // 2-byte characters: a boundary at every other byte
    for (int i = 0; i < 127; ++i) accented += "\xc3\xa9";
    for (const std::string& name : {std::string(248, 'n'), std::string(255, 'n'), accented + "n"}) {
        SCOPED_TRACE(name.size());
        OutputFile out(dir.file(name));
        // The temporary name is within the limit and gives up the end of its copy of
        // the name, never the middle of a character.
        const std::string temporary = test::listFolder(dir.path());
        ASSERT_LE(temporary.size(), std::size_t{NAME_MAX});
        ASSERT_EQ(temporary[0], '.');
        const std::string copy = temporary.substr(1, temporary.size() - 8);
        EXPECT_EQ(name.compare(0, copy.size(), copy), 0) << temporary;
        EXPECT_NE(static_cast<unsigned char>(copy.back()), 0xc3) << temporary;
        out.commit();
        EXPECT_EQ(test::listFolder(dir.path()), name);
        ::unlink(dir.file(name).c_str());
    }
    // One byte more is refused before anything is written.
    try {
        OutputFile out(dir.file(std::string(NAME_MAX + 1, 'n')));
        ADD_FAILURE() << "a name past the system's limit was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("File name too long"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::listFolder(dir.path()), "");
}

} // namespace
} // namespace om
