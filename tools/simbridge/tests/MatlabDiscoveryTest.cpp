// Discovery of MATLAB installations over a registry store the tests fill.
#include "tools/simbridge/BridgeExit.h"
#include "tools/simbridge/MatlabDiscovery.h"
#include "tools/simbridge/RegistryKey.h"
#include "tools/simbridge/tests/BridgeTestUtil.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace {

// Checks how MATLAB roots are found from folder names, registry values and the automation server's
// command line. Each registry test fills a local CRegistryStore, so no test depends on what
// another one stored. The folder tests build real directories through CScratchDir, because a
// candidate counts only when the disk confirms it. Expected results are mostly in tables of input
// and root, where an empty string means that no root was found.
const ERegRoot HKLM = ERegRoot::LocalMachine;
const ERegRoot HKCR = ERegRoot::ClassesRoot;
const ERegView V64 = ERegView::View64;
const ERegView V32 = ERegView::View32;

TEST(MatlabDiscovery, CandidateTable) {
  CScratchDir d("candidates");
  // Root() makes a folder that passes as a MATLAB root and returns its path, while Dir() makes
  // bare folders. Plain therefore has the right shape but nothing to find in it.
  const std::string r = d.Root("R2019a");
  d.Dir("R2019a/bin/win64");
  d.Dir("R2019a/bin/win32");
  d.Dir("Plain/bin/win64"); // no matlab.exe anywhere
  d.Root("Nested/bin");     // Nested/bin/bin/matlab.exe
  d.File("R2019a/file.txt");
  d.Dir("Odd/win64");
  d.Root("Odd");

  struct {
    std::string candidate, root;
  } cases[] = {
      {r + "/bin/win64", r},
      {r + "/bin/win32", r},
      {r, r},
      {r + "/bin", ""}, // no win32/win64 component: bin itself is tested
      {d.Path("Nested/bin"), d.Path("Nested/bin")},
      {d.Path("Plain/bin/win64"), ""},
      {d.Path("Odd/win64"), d.Path("Odd")}, // win64 dropped, no bin to drop
      {r + "/file.txt", ""},                // not a folder
      {r + "/missing", ""},
      {"R2019a", ""}, // relative
      {"bin/win64", ""},
      {"", ""},
  };
  // A trailing win32 or win64 is dropped first, then a bin in front of it, and what is left is
  // tested: R2019a/bin/win64 becomes R2019a/bin, then R2019a. Nested/bin has no such ending, so
  // its bin stays and the folder itself is the root.
  for (const auto &c : cases)
    EXPECT_EQ(MatlabDiscovery::RootOfCandidate(c.candidate), c.root) << c.candidate;
}

TEST(MatlabDiscovery, RelativeCandidateNeverARootEvenWhenItExists) {
  CScratchDir d("relative");
  d.Root("Rel");
  const std::string old = boost::filesystem::current_path().string();
  // Moving into the scratch folder makes "Rel" resolve to a real root. IsMatlabRoot accepts it, so
  // the empty result of RootOfCandidate can come only from the path being relative.
  boost::filesystem::current_path(d.Path());
  EXPECT_TRUE(MatlabDiscovery::IsMatlabRoot("Rel"));
  EXPECT_EQ(MatlabDiscovery::RootOfCandidate("Rel"), "");
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  boost::filesystem::current_path(old);
}

TEST(MatlabDiscovery, CollectsFromBothViewsDepthFirstAsSortedSet) {
  CScratchDir d("collect");
  const std::string a = d.Root("A"), b = d.Root("B"), c = d.Root("C");
  d.Dir("A/bin/win64");
  CRegistryStore store;
  store.SetValue(HKLM, V64, "SOFTWARE\\MathWorks\\MATLAB\\9.6", "MATLABROOT", b);
  // The value's name and the key's depth do not matter: "x", two levels below 9.6, still yields A
  // once bin/win64 is dropped.
  store.SetValue(HKLM, V64, "SOFTWARE\\MathWorks\\MATLAB\\9.6\\Deep\\Deeper", "x",
                 a + "/bin/win64");
  store.SetValue(HKLM, V64, "SOFTWARE\\MathWorks", "", a); // duplicate after trimming
  store.SetValue(HKLM, V64, "SOFTWARE\\MathWorks", "junk", "not a path");
  store.SetValue(HKLM, V32, "SOFTWARE\\MathWorks\\MATLAB\\8.0", "MATLABROOT", c);
  // This value and the next hold real roots, so only their place can rule them out: one lies
  // beside the MathWorks key, the other under the wrong registry root.
  store.SetValue(HKLM, V32, "SOFTWARE\\Other", "MATLABROOT", d.Root("Elsewhere"));
  store.SetValue(HKCR, V64, "SOFTWARE\\MathWorks", "root", d.Root("WrongHive"));
  std::ostringstream err;
  const std::set<std::string> roots = MatlabDiscovery::CollectRoots(store, err);
  EXPECT_EQ(roots, (std::set<std::string>{a, b, c}));
  EXPECT_EQ(err.str(), "");
}

TEST(MatlabDiscovery, EmptyRegistryGivesNoRoots) {
  std::ostringstream err;
  // Tests here write only to stores of their own, which leaves the System() store without MATLAB
  // keys.
  EXPECT_TRUE(MatlabDiscovery::CollectRoots(CRegistryStore::System(), err).empty());
  EXPECT_TRUE(MatlabDiscovery::AutoServerRoot(CRegistryStore::System(), V64).empty());
}

TEST(MatlabDiscovery, KeyThatCannotBeOpenedEndsTheProgram) {
  // The first path fails at the key where the search starts, the second at a subkey met on the way
  // down. Both must end the same way.
  for (const char *path : {"SOFTWARE\\MathWorks", "SOFTWARE\\MathWorks\\MATLAB"}) {
    CRegistryStore store;
    store.SetValue(HKLM, V64, "SOFTWARE\\MathWorks\\MATLAB\\9.6", "MATLABROOT", "/x");
    store.SetOpenError(HKLM, V64, path, 13);
    std::ostringstream err;
    try {
      // The exit arrives as a thrown CBridgeExit, so the test can read the status and go on to the
      // second path.
      MatlabDiscovery::CollectRoots(store, err);
      ADD_FAILURE() << "no exit for " << path;
    } catch (const CBridgeExit &e) {
      EXPECT_EQ(e.Status(), 1);
    }
    EXPECT_EQ(err.str(), "Failed to open registry key\nWindows Error: (13) Permission denied\n");
  }
}

TEST(MatlabDiscovery, ValueTooLongForTheBufferIsEmpty) {
  CRegistryStore store;
  // The limit is 4096 characters: one more gives an empty string, not a value cut to fit.
  store.SetValue(HKLM, V64, "K", "big", std::string(4097, 'a'));
  store.SetValue(HKLM, V64, "K", "fits", std::string(4096, 'b'));
  // The explicit length of 5 keeps the embedded null in the stored value; reading it back stops
  // there and gives "ab".
  store.SetValue(HKLM, V64, "K", "zero", std::string("ab\0cd", 5));
  CRegistryKey key(store);
  ASSERT_EQ(key.Open(HKLM, "k", V64), ERegStatus::Ok); // case does not matter
  EXPECT_EQ(key.ReadValue("big"), "");
  EXPECT_EQ(key.ReadValue("fits").size(), 4096u);
  EXPECT_EQ(key.ReadValue("zero"), "ab");
  EXPECT_EQ(key.ReadValue("none"), "");
  // K was written in the 64-bit view alone, and the views do not share keys.
  EXPECT_EQ(key.Open(HKLM, "K", V32), ERegStatus::NotFound);
}

TEST(MatlabDiscovery, ServerCommandTable) {
  struct {
    const char *command, *root;
  } cases[] = {
      {"/opt/MATLAB/R2019a/bin/win64\\MATLAB.exe /Automation", "/opt/MATLAB/R2019a"},
      {"\"/opt/MATLAB/R2019a/bin/win64\\MATLAB.exe\" /Automation", "/opt/MATLAB/R2019a"},
      {"/opt/MATLAB/R2019a/bin/win64\\MATLAB.exe", "/opt/MATLAB/R2019a"},
      {"/m/bin/win64\\MATLAB.exe /x /y/bin/win64\\MATLAB.exe", "/m"}, // the first occurrence
      {"/opt/MATLAB/R2019a/bin/win64\\matlab.exe", ""},               // case matters
      {"/opt/MATLAB/R2019a/bin/win64/MATLAB.exe", ""},
      {"", ""},
  };
  // The root is the text in front of /bin/win64\MATLAB.exe, without an opening quote. No folder is
  // created for these paths, so the answer comes from the text alone.
  for (const auto &c : cases)
    EXPECT_EQ(MatlabDiscovery::RootOfServerCommand(c.command), c.root) << c.command;
}

// The lookup follows a chain: the default value of MATLAB.AutoServer\CLSID names a class, and that
// class's LocalServer32 default value holds the command. The steps add one link at a time, so
// their order matters; each incomplete chain gives an empty root, not an error.
TEST(MatlabDiscovery, AutoServerLookup) {
  CRegistryStore store;
  EXPECT_EQ(MatlabDiscovery::AutoServerRoot(store, V64), "");
  store.AddKey(HKCR, V64, "MATLAB.AutoServer\\CLSID");
  EXPECT_EQ(MatlabDiscovery::AutoServerRoot(store, V64), ""); // no default value
  store.SetValue(HKCR, V64, "MATLAB.AutoServer\\CLSID", "", "{1234}");
  EXPECT_EQ(MatlabDiscovery::AutoServerRoot(store, V64), ""); // no class key
  store.SetValue(HKCR, V64, "CLSID\\{1234}\\LocalServer32", "", "/srv/M/bin/win64\\MATLAB.exe");
  EXPECT_EQ(MatlabDiscovery::AutoServerRoot(store, V64), "/srv/M");
  EXPECT_EQ(MatlabDiscovery::AutoServerRoot(store, V32), "");
}

} // namespace
