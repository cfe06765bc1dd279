// The two field tables together: the record's (playerdb) and the screen's.
#include "editor/fields.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "internal.h"

namespace editor {
namespace {

TEST(FieldsTest, EveryFieldOnceKeysUniqueOffsetsBackToBackOverTheRecord) {
  std::set<Fld> flds;
  std::set<char> keys;
  for (const FieldDef& d : kFieldEditors) {
    EXPECT_TRUE(flds.insert(d.fld).second) << d.layout().name << " twice";
    EXPECT_TRUE(keys.insert(d.key).second) << "key " << d.key << " twice";
    EXPECT_EQ(FieldByKey(d.key), &d);
    EXPECT_EQ(FieldByKey(static_cast<char>(std::tolower(d.key))), &d);
    EXPECT_NE(KeySet().find(d.key), std::string::npos) << d.key;
    // Every editable field has an editor and only PlayNum has none.
    EXPECT_EQ(d.edit == EditKind::None, !d.layout().editable) << d.layout().name;
  }
  EXPECT_EQ(flds.size(), kFieldCount);

  std::size_t at = 0;
  for (const FieldLayout& s : playerdb::kFields) {
    EXPECT_EQ(s.offset, at) << s.name;
    at += s.width();
  }
  EXPECT_EQ(at, kRecordSize);

  // The commands that are no field are in the key set too, and nothing else.
  for (char c : std::string("X][*Q")) EXPECT_NE(KeySet().find(c), std::string::npos) << c;
  EXPECT_EQ(KeySet().size(), kFieldCount + 5);
}

}  // namespace
}  // namespace editor
