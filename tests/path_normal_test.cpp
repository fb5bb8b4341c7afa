// The lexical form of a path, as both platforms' directory texts use it.

#include <gtest/gtest.h>

#include "text/path_normal.h"

namespace morvick {
namespace {

struct NormalCase {
    const char* in;
    std::size_t root;
    char separator;
    bool alsoSlash;
    const char* want;
};

TEST(PathNormal, OneFormForEverySpelling) {
    const NormalCase cases[] = {
        // POSIX: root "/".
        {"/d", 1, '/', false, "/d"},
        {"/d/", 1, '/', false, "/d"},
        {"/d//", 1, '/', false, "/d"},
        {"/d/./", 1, '/', false, "/d"},
        {"/d/sub/..", 1, '/', false, "/d"},
        {"/d/sub/../", 1, '/', false, "/d"},
        {"//d///e/.//f/", 1, '/', false, "/d/e/f"},
        {"/a/b/../../c", 1, '/', false, "/c"},
        {"/..", 1, '/', false, "/"},
        {"/../../x", 1, '/', false, "/x"},
        {"/", 1, '/', false, "/"},
        {"///", 1, '/', false, "/"},
        {"/.../..x/x..", 1, '/', false, "/.../..x/x.."},  // only "." and ".." are special
        {"/a\\b", 1, '/', false, "/a\\b"},               // a backslash is a name's byte here
        {"/d\xff/./e", 1, '/', false, "/d\xff/e"},
        // No root: a relative text stays relative.
        {"a/./b/..", 0, '/', false, "a"},
        {"../a", 0, '/', false, "a"},
        // Windows: "\" and "/" both separate; the root is kept as it is.
        {"C:\\a\\\\b\\.\\", 3, '\\', true, "C:\\a\\b"},
        {"C:\\a/b/../c", 3, '\\', true, "C:\\a\\c"},
        {"C:\\..", 3, '\\', true, "C:\\"},
        {"C:\\", 3, '\\', true, "C:\\"},
        {"\\\\srv\\share\\x\\\\y\\", 12, '\\', true, "\\\\srv\\share\\x\\y"},
        {"\\\\srv\\share\\..", 12, '\\', true, "\\\\srv\\share\\"},
        {"\\\\srv\\share", 11, '\\', true, "\\\\srv\\share"},
    };
    for (const NormalCase& c : cases)
        EXPECT_EQ(lexicallyNormal(c.in, c.root, c.separator, c.alsoSlash), c.want) << "\"" << c.in << "\"";
}

}  // namespace
}  // namespace morvick
