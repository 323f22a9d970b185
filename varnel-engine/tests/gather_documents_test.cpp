/*
 * Tests how documents are gathered for prompts. add_scratch_docs walks a scratch directory depth
 * first, add_root_docs and add_roadmap_docs take the files of one directory sorted by bytes,
 * area_docs takes the documents of each ancestor of an area, and DocumentList queues the same
 * listings and reads them all in read_into. Only files whose extension is exactly md, or links to
 * such files, are taken. Unreadable files, FIFOs and text that is not UTF-8 are skipped, while a
 * directory that cannot be listed fails the walk. Further tests bound the work on linked cycles
 * and on very deep or missing area paths.
 */
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "prompt/gather/documents.hpp"
#include "varnel/test_support/temp_tree.hpp"

namespace varnel::prompt {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> names(const std::vector<ContextDoc>& docs) {
  std::vector<std::string> out;
  for (const auto& d : docs) out.push_back(d.name);
  return out;
}

TEST(GatherDocumentsTest, ScratchWalkIsDepthFirstAndSkipsWhatCannotBeRead) {
  test_support::TempTree t;
  t.write("scratch/a.md", "A");
  t.write("scratch/b.txt", "not markdown");
  t.write("scratch/UPPER.MD", "not markdown either");
  t.write("scratch/.md", "no extension");
  t.write("scratch/sub/c.md", "C");
  t.write("scratch/sub/deeper/d.md", "D");
  // bad.md is skipped for its content, while a file whose name is not UTF-8 is kept under a
  // repaired name.
  t.write("scratch/bad.md", "\xff\xfe not UTF-8");
  t.write("scratch/\xff-name.md", "odd name");
  t.mkdir("scratch/dir.md");
  t.write("scratch/dir.md/inside.md", "I");
  fs::create_symlink("..", t / "scratch/sub/loop");      // a cycle back to scratch
  fs::create_symlink("self.md", t / "scratch/self.md");  // a link to itself
  fs::create_symlink("missing", t / "scratch/broken.md");
  fs::create_symlink("a.md", t / "scratch/alias.md");            // a link to a file is read
  ASSERT_EQ(mkfifo((t / "scratch/notes.md").c_str(), 0644), 0);  // must not block

  std::vector<ContextDoc> docs;
  ASSERT_TRUE(add_scratch_docs(t / "scratch", docs).has_value());

  std::vector<std::string> got = names(docs);
  std::vector<std::string> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  // Top-level files carry a scratch/ prefix, but files found in subdirectories are named relative
  // to scratch without it. The sort removes the listing order, which the walk does not fix.
  EXPECT_EQ(sorted, (std::vector<std::string>{"deeper/d.md", "dir.md/inside.md", "scratch/a.md", "scratch/alias.md",
                                              "scratch/\xEF\xBF\xBD-name.md", "sub/c.md"}));
  for (const auto& d : docs) EXPECT_EQ(d.kind, "scratch");
  // Depth first: deeper/d.md is taken while sub is being walked, right after or before c.md.
  const auto c = std::find(got.begin(), got.end(), "sub/c.md") - got.begin();
  const auto d = std::find(got.begin(), got.end(), "deeper/d.md") - got.begin();
  EXPECT_EQ(std::abs(c - d), 1);
}

TEST(GatherDocumentsTest, LinkedDirectoriesAreWalkedOnce) {
  test_support::TempTree t;
  // Each level links twice to the next: walking every path would take 2^20 visits.
  for (int i = 0; i < 20; ++i) {
    const std::string dir = "scratch/l" + std::to_string(i);
    t.write(dir + "/n.md", std::to_string(i));
    fs::create_symlink("../l" + std::to_string(i + 1), t / (dir + "/x"));
    fs::create_symlink("../l" + std::to_string(i + 1), t / (dir + "/y"));
  }
  std::vector<ContextDoc> docs;
  ASSERT_TRUE(add_scratch_docs(t / "scratch", docs).has_value());
  // Each level is taken once though two links reach it: one n.md per level, twenty in all.
  EXPECT_EQ(docs.size(), 20u);
}

TEST(GatherDocumentsTest, RootAndRoadmapDocumentsAreSortedByteWise) {
  test_support::TempTree t;
  // Byte order puts uppercase before underscore before lowercase: A.md, README.md, _.md, a.md.
  for (const char* name : {"b.md", "README.md", "A.md", "a.md", "_.md", "z.MD", "notes.txt"}) t.write(name, name);
  t.write("sub/inner.md", "not at the root");
  t.mkdir("folder.md");
  fs::create_symlink("a.md", t / "link.md");
  ASSERT_EQ(mkfifo((t / "fifo.md").c_str(), 0644), 0);
  t.write("roadmap/w/b.md", "wb");
  t.write("roadmap/w/a.md", "wa");
  t.write("roadmap/w/README.md", "wr");
  t.write("roadmap/w/c.txt", "no");
  t.write("roadmap/other/x.md", "other wave");

  std::vector<ContextDoc> docs;
  ASSERT_TRUE(add_roadmap_docs(t.path(), "w", docs).has_value());
  // A missing wave adds nothing and is no error, unlike a missing root directory below.
  ASSERT_TRUE(add_roadmap_docs(t.path(), "missing", docs).has_value());
  ASSERT_TRUE(add_root_docs(t.path(), docs).has_value());
  // link.md is taken as a link to a file, while folder.md, fifo.md, z.MD, notes.txt and
  // sub/inner.md are not.
  EXPECT_EQ(names(docs), (std::vector<std::string>{"roadmap/w/README.md", "roadmap/w/a.md", "roadmap/w/b.md", "A.md",
                                                   "README.md", "_.md", "a.md", "b.md", "link.md"}));
  EXPECT_EQ(docs[0].kind, "roadmap");
  EXPECT_EQ(docs[0].content, "wr");
  EXPECT_EQ(docs.back().kind, "docs");
  // The link's content is a.md's text.
  EXPECT_EQ(docs.back().content, "a.md");

  std::vector<ContextDoc> none;
  auto missing_root = add_root_docs(t / "no-such-dir", none);
  ASSERT_FALSE(missing_root.has_value());
  // The error names the path that could not be listed.
  EXPECT_EQ(missing_root.error().display(), "io error: No such file or directory: " + (t / "no-such-dir").string());
}

TEST(GatherDocumentsTest, AreaParentsOutermostFirst) {
  // Empty and dot components are dropped, and the last component is the area itself, never its own
  // parent; "/abs/x" gives abs.
  const std::pair<std::string, std::vector<std::string_view>> cases[] = {
      {"src", {}}, {"src/api", {"src"}}, {"a/b/c", {"a", "b"}}, {"./a//b/", {"a"}}, {"/abs/x", {"abs"}}, {"", {}},
  };
  for (const auto& [area, expected] : cases) EXPECT_EQ(area_parent_components(area), expected) << area;
}

// Each level is opened once from the one above it, and the first missing level ends the
// walk: the work follows the directories that exist, not the length of the area's text.
TEST(GatherDocumentsTest, DeepAreaWalkOpensEachExistingLevelOnce) {
  test_support::TempTree t;
  // `top`/d/d/... with `depth` levels, each holding n.md; returns the deepest level.
  auto deep_tree = [&](std::string path, int depth) {
    for (int i = 0; i < depth; ++i) {
      if (i > 0) path += "/d";
      t.write(path + "/n.md", "level " + std::to_string(i));
    }
    return path;
  };
  const std::string shallow = deep_tree("shallow", 100);
  const std::string deep = deep_tree("deep", 1000);
  std::string missing_levels;
  for (int i = 0; i < 100000; ++i) missing_levels += "/m";

  // opened counts directory opens. With 100 existing levels under a long tail of missing ones, the
  // 101st open is the first missing level and ends the walk, and an area missing from the top
  // opens once however long its text is.
  const struct {
    std::string area;
    size_t opened, docs;
    std::string last;
  } cases[] = {
      {shallow + "/leaf", 100, 100, shallow + "/n.md"},
      {deep + "/leaf", 1000, 1000, deep + "/n.md"},
      {shallow + missing_levels + "/leaf", 101, 100, shallow + "/n.md"},
      {"missing" + missing_levels + missing_levels + "/leaf", 1, 0, ""},
  };
  for (const auto& c : cases) {
    size_t opened = 0;
    const auto docs = area_docs(t.path(), c.area, &opened);
    EXPECT_EQ(opened, c.opened) << c.area.substr(0, 40);
    ASSERT_EQ(docs.size(), c.docs) << c.area.substr(0, 40);
    if (!docs.empty()) {
      EXPECT_EQ(docs.back().name, c.last);
    }
  }
}

TEST(GatherDocumentsTest, AreaDocumentsComeFromEachAncestorInTurn) {
  test_support::TempTree t;
  t.write("a/z.md", "az");
  t.write("a/m.md", "am");
  t.write("a/b/y.md", "aby");
  t.write("a/b/c/own.md", "the area's own documents are not taken");
  t.write("top.md", "the root is not an ancestor");
  t.write("a/b/x.txt", "no");
  // Parents are a, then a/b, outermost first, each sorted; a/b/c is the area itself and is not
  // read.
  const auto docs = area_docs(t.path(), "a/b/c");
  EXPECT_EQ(names(docs), (std::vector<std::string>{"a/m.md", "a/z.md", "a/b/y.md"}));
  EXPECT_EQ(docs[2].kind, "area");
  EXPECT_EQ(docs[2].content, "aby");
  EXPECT_TRUE(area_docs(t.path(), "a").empty());
  EXPECT_TRUE(area_docs(t.path(), "missing/deep/area").empty());
}

// Runs `check` in a child process without root's power over permissions; its result
// comes back as the exit status.
template <class Check>
bool passes_as_nobody(Check check) {
  const pid_t pid = fork();
  if (pid == 0) {
    // Permissions do not stop root, so the child drops to a fixed unprivileged uid, and exit 2
    // marks a failed drop.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  // A fork failure, a failed wait or an abnormal exit all count as not passing.
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(GatherDocumentsTest, UnreadableFilesAreSkippedAndUnlistableDirectoriesFail) {
  test_support::TempTree t;
  // The tree is opened to everyone so the unprivileged child can reach it.
  fs::permissions(t.path(), fs::perms::all);
  t.write("scratch/ok.md", "ok");
  fs::permissions(t.write("scratch/secret.md", "hidden"), fs::perms::none);
  EXPECT_TRUE(passes_as_nobody([&] {
    std::vector<ContextDoc> seen;
    return add_scratch_docs(t / "scratch", seen) && names(seen) == std::vector<std::string>{"scratch/ok.md"};
  }));

  // A directory that cannot be listed fails the whole walk with its path, unlike an unreadable
  // file.
  fs::permissions(t.mkdir("scratch/locked"), fs::perms::none);
  EXPECT_TRUE(passes_as_nobody([&] {
    std::vector<ContextDoc> seen;
    auto walked = add_scratch_docs(t / "scratch", seen);
    return !walked && walked.error().display() == "io error: Permission denied: " + (t / "scratch/locked").string();
  }));
}

// Enough documents to be read on several threads: each comes in its listed place with
// its own text, and those that cannot be taken are left out wherever they fall.
TEST(GatherDocumentsTest, ManyDocumentsKeepTheirPlacesAndTexts) {
  test_support::TempTree t;
  std::set<std::string> good;
  // Every tenth name something that is skipped: a FIFO, bytes that are not UTF-8, a
  // directory.
  auto add = [&](const std::string& dir, const char* stem, int i) {
    char file[32];
    // Three zero-padded digits make byte order match numeric order.
    std::snprintf(file, sizeof file, "%s%03d.md", stem, i);
    const std::string path = dir + file;
    // Remainders 3, 5 and 7 pick a FIFO, non-UTF-8 bytes and a directory, and every other name is
    // recorded as good.
    switch (i % 10) {
      case 3:
        t.mkdir(dir);
        ASSERT_EQ(mkfifo((t / path).c_str(), 0644), 0);
        break;
      case 5:
        t.write(path, "\xff not UTF-8");
        break;
      case 7:
        t.mkdir(path);
        break;
      default:
        t.write(path, std::string(file) + " text");
        good.insert(file);
    }
  };
  for (int i = 0; i < 150; ++i) add("scratch/", "s", i);
  for (int i = 0; i < 150; ++i) add("scratch/deep/", "d", i);
  for (int i = 0; i < 300; ++i) add("", "r", i);

  // The scratch walk takes each directory in the order the system lists it.
  std::vector<std::string> expected;
  auto take = [&](const fs::path& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const std::string file = e.path().filename().string();
      if (good.contains(file)) expected.push_back(prefix + file);
    }
  };
  for (const auto& e : fs::directory_iterator(t / "scratch")) {
    const std::string file = e.path().filename().string();
    // deep's files are expected at the point the listing reaches deep, named relative to scratch.
    if (file == "deep") take(e.path(), "deep/");
    if (good.contains(file)) expected.push_back("scratch/" + file);
  }
  const size_t scratch_count = expected.size();
  // std::set iterates in sorted order, matching the byte-wise order add_root_docs uses.
  for (const std::string& file : good) {
    if (file[0] == 'r') expected.push_back(file);  // the root's, sorted
  }

  DocumentList list;
  ASSERT_TRUE(list.add_scratch(t / "scratch").has_value());
  ASSERT_TRUE(list.add_root(t.path()).has_value());
  std::vector<ContextDoc> docs;
  // Contents are read only here, yet each document must stay in the place its listing gave it.
  list.read_into(docs);
  ASSERT_EQ(names(docs), expected);
  for (size_t i = 0; i < docs.size(); ++i) {
    EXPECT_EQ(docs[i].content, fs::path(docs[i].name).filename().string() + " text");
    EXPECT_EQ(docs[i].kind, i < scratch_count ? "scratch" : "docs");
  }
}

TEST(GatherDocumentsTest, UnreadableFilesAmongManyAreSkipped) {
  test_support::TempTree t;
  fs::permissions(t.path(), fs::perms::all);
  std::vector<std::string> readable;
  for (int i = 0; i < 200; ++i) {
    // Names n1000 to n1199 all have the same length, so byte order is creation order and readable
    // stays sorted.
    const std::string name = "n" + std::to_string(1000 + i) + ".md";
    const fs::path path = t.write(name, name);
    // i % 9 == 4 locks 22 of the 200 files.
    if (i % 9 == 4) {
      fs::permissions(path, fs::perms::none);
    } else {
      readable.push_back(name);
    }
  }
  EXPECT_TRUE(passes_as_nobody([&] {
    std::vector<ContextDoc> seen;
    if (!add_root_docs(t.path(), seen) || names(seen) != readable) return false;
    // Each file's text is its own name.
    return std::all_of(seen.begin(), seen.end(), [](const ContextDoc& d) { return d.content == d.name; });
  }));
}

}  // namespace
}  // namespace varnel::prompt
