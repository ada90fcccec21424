/*
 * Tests NomRefOk, GetListRef and SetFilRef against reference systems files written to temporary
 * directories. NomRefOk and GetListRef read the configured file, so each case points KEL_REF_FILE
 * at its own file through RefFileScope. Entry builds one well-formed entry, so a case can change a
 * single item. Expected codes: 0 for success, 15 for a bad file name, 16 for a file that cannot be
 * opened, 51 for a malformed file, and the projection or ellipsoid codes when an entry earlier
 * than the match has an unknown word.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "kel/reffile.h"
#include "kel/vocabulary.h"
#include "testsupport.h"

namespace {

using kel::test::TempDir;
using kel::test::WriteFile;

// The body holds 3 integers and 13 reals, as NextBody reads them, with a space before each line
// end.
std::string Entry(const std::string& name, const std::string& proj = "TRANSVERSE_MERCATOR",
                  const std::string& ell = "WGS84") {
  return name + "\n" + proj + " " + ell + "\n0 0 0 \n-3 0 \n500000 0 \n-181 -91 \n-91 -91 \n" +
         "-91 -181 0.9996 0 0 \n";
}

// Points KEL_REF_FILE at a file for the duration of a test.
class RefFileScope {
 public:
  // The previous value is saved so the destructor can put it back. When the variable was unset,
  // the destructor sets it to an empty string.
  explicit RefFileScope(const std::string& path) {
    if (const char* had = std::getenv("KEL_REF_FILE")) saved_ = had;
    setenv("KEL_REF_FILE", path.c_str(), 1);
  }
  ~RefFileScope() { setenv("KEL_REF_FILE", saved_.c_str(), 1); }

 private:
  std::string saved_;
};

struct ListDeleter { void operator()(ListRecord* l) const { FreeMemList(l); } };
using List = std::unique_ptr<ListRecord, ListDeleter>;

// The path names a file that does not exist, so any name that reaches the file gets 16, while
// built-in names return 0 without it.
TEST(NomRefOk, BuiltinNamesNeedNoFile) {
  TempDir dir;
  RefFileScope scope(dir / "missing.ref");
  std::string word = "utm30s";
  EXPECT_EQ(NomRefOk(word.data()), 0);
  // NomRefOk upper-cases the caller's buffer.
  EXPECT_EQ(word, "UTM30S");
  for (const char* name : {"RNDEF", "UTM1N", "UTM60N", "UTM60S"}) {
    std::string w = name;
    EXPECT_EQ(NomRefOk(w.data()), 0) << name;
  }
  // Not built in: they are looked up in the (missing) file.
  for (const char* name : {"UTM030S", "UTM0N", "UTM61N", "ETRS89_LCC"}) {
    std::string w = name;
    EXPECT_EQ(NomRefOk(w.data()), 16) << name;
  }
}

TEST(NomRefOk, FileCases) {
  TempDir dir;
  struct Case { const char* what; std::string file; const char* name; int code; };
  // "projection before the match" and "ellipsoid before the match" show that an earlier entry's
  // bad word is reported even though B itself is fine. A 20-character name fails in NextHead.
  const Case cases[] = {
      {"found", "NUM_REF : 2\n" + Entry("A") + Entry("b_low"), "B_LOW", 0},
      {"found, lower case asked", "NUM_REF : 1\n" + Entry("ZONE"), "zone", 0},
      {"CR LF file", "NUM_REF : 1\r\n" + Entry("CRLF"), "CRLF", 0},
      {"not listed", "NUM_REF : 1\n" + Entry("A"), "B", 51},
      {"no entries", "NUM_REF : 0\n", "A", 51},
      {"colon attached", "NUM_REF: 1\n" + Entry("A"), "A", 51},
      {"first line without colon", "NUM_REF = 1\n" + Entry("A"), "A", 51},
      {"wrong keyword", "NUMREFS : 1\n" + Entry("A"), "A", 51},
      {"empty file", "", "A", 51},
      {"projection before the match", "NUM_REF : 2\n" + Entry("A", "ROBINSON") + Entry("B"),
       "B", 50},
      {"ellipsoid before the match", "NUM_REF : 2\n" + Entry("A", "MERCATOR", "GRS80") +
       Entry("B"), "B", 49},
      {"short record", "NUM_REF : 2\n" + Entry("A") + "B\nMERCATOR WGS84\n1 2\n", "B", 51},
      {"name longer than 19", "NUM_REF : 1\n" + Entry(std::string(20, 'N')),
       "NNNNNNNNNNNNNNNNNNNN", 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is rewritten for every case, and the scope lasts only for one iteration.
    WriteFile(dir / "ZEMA.ref", c.file);
    RefFileScope scope(dir / "ZEMA.ref");
    std::string word = c.name;
    EXPECT_EQ(NomRefOk(word.data()), c.code);
  }
}

TEST(GetListRef, FillsBuiltinsVocabulariesAndFileNames) {
  TempDir dir;
  WriteFile(dir / "ZEMA.ref", "NUM_REF : 3\n" + Entry("one") + Entry("Two") + Entry("THREE"));
  RefFileScope scope(dir / "ZEMA.ref");
  List list(SetMemList());
  ASSERT_TRUE(list);
  ASSERT_EQ(GetListRef(list.get()), 0);
  // 121 built-in names in slots 0..120, plus three file names in slots 121..123.
  EXPECT_EQ(list->name_top, 123);
  EXPECT_STREQ(list->names[0], "RNDEF");
  EXPECT_STREQ(list->names[1], "UTM1N");
  EXPECT_STREQ(list->names[60], "UTM60N");
  EXPECT_STREQ(list->names[61], "UTM1S");
  EXPECT_STREQ(list->names[120], "UTM60S");
  // File names are stored upper-cased, so "one" becomes "ONE".
  EXPECT_STREQ(list->names[121], "ONE");
  EXPECT_STREQ(list->names[123], "THREE");
  EXPECT_EQ(list->sensor_count, 9);
  EXPECT_EQ(list->sensor_bands[4], 7);
  EXPECT_STREQ(list->sensor_names[8], "SPOTXS");
  EXPECT_STREQ(list->unit_names[5], "SEGUNDO");
  EXPECT_STREQ(list->type_names[3], "REAL");
  EXPECT_STREQ(list->coord_names[2], "LONLAT");
  EXPECT_EQ(std::string(list->ref_path), dir / "ZEMA.ref");
}

TEST(GetListRef, FailureCodes) {
  TempDir dir;
  std::string too_many = "NUM_REF : 80\n";
  // 80 entries exceed the 79 free slots (200 − 121).
  for (int i = 0; i < 80; ++i) too_many += Entry("S" + std::to_string(i));
  struct Case { const char* what; std::string file; int code; };
  const Case cases[] = {
      {"no colon", "NUM_REF 1\n" + Entry("A"), 51},
      {"more systems than slots", too_many, 51},
      {"name too long", "NUM_REF : 1\n" + Entry(std::string(25, 'X')), 51},
      {"short record", "NUM_REF : 1\nA\nMERCATOR WGS84\n", 51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "ZEMA.ref", c.file);
    RefFileScope scope(dir / "ZEMA.ref");
    List list(SetMemList());
    EXPECT_EQ(GetListRef(list.get()), c.code);
    // After every failure, name_top stays inside the names array.
    EXPECT_LE(list->name_top, kListSlots - 1);
  }
  RefFileScope scope(dir / "none.ref");
  List list(SetMemList());
  // The file is missing, so the result is 16, but the built-in names were filled before the open
  // failed.
  EXPECT_EQ(GetListRef(list.get()), 16);
  EXPECT_STREQ(list->names[120], "UTM60S");
}

TEST(SetFilRef, CopiesIntoTheRecordsOwnStorage) {
  List list(SetMemList());
  // The path passes the rule: it ends in ".REF" and "OTHER.REF" has 9 characters.
  EXPECT_EQ(SetFilRef("/etc/kel/OTHER.REF", list.get()), 0);
  EXPECT_STREQ(list->ref_path, "/etc/kel/OTHER.REF");
  EXPECT_EQ(list->ref_path, list->ref_path_text);
  EXPECT_EQ(SetFilRef("/etc/kel/OTHER.TXT", list.get()), 15);
  // GetListRef reads the configured file again.
  ASSERT_EQ(GetListRef(list.get()), 0);
  // After GetListRef, ref_path holds the path from KEL_REF_FILE, not the one given to SetFilRef.
  EXPECT_STRNE(list->ref_path, "/etc/kel/OTHER.REF");
  EXPECT_EQ(FreeMemList(nullptr), 0);
}

TEST(BundledReferenceFile, EveryNameChecksAndLists) {
  // The tests run with KEL_REF_FILE pointing at the bundled data/ref/ZEMA.ref.
  List list(SetMemList());
  ASSERT_EQ(GetListRef(list.get()), 0);
  ASSERT_GT(list->name_top, 120);
  // Every name taken from the file, in slots 121..name_top, must also pass NomRefOk.
  for (int i = 121; i <= list->name_top; ++i) {
    std::string name = list->names[i];
    EXPECT_EQ(NomRefOk(name.data()), 0) << name;
    EXPECT_LE(name.size(), 14u) << name;  // fits every record that stores a reference name
  }
}

}  // namespace
