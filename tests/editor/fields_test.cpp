// The two field tables together: the record's (playerdb) and the screen's.
#include "editor/fields.h"

#include <gtest/gtest.h>

#include <string>

#include "internal.h"

namespace editor {
namespace {

// The table's completeness and its keys' uniqueness are compile-time checks
// beside it; here are the lookups built on it.
TEST(FieldsTest, EachKeyFindsItsFieldInEitherCaseAndOnlyPlayNumHasNoEditor) {
  for (const FieldDef& d : kFieldEditors) {
    EXPECT_EQ(FieldByKey(d.key), &d) << d.key;
    EXPECT_EQ(FieldByKey(static_cast<char>(std::tolower(d.key))), &d) << d.key;
    EXPECT_NE(KeySet().find(d.key), std::string::npos) << d.key;
    EXPECT_EQ(d.edit == EditKind::None, !d.layout().editable) << d.layout().name;
  }
  EXPECT_EQ(FieldByKey('?'), nullptr);
  // The commands that are no field are in the key set too, and nothing else.
  for (char c : std::string("X][*Q")) EXPECT_NE(KeySet().find(c), std::string::npos) << c;
  EXPECT_EQ(KeySet().size(), kFieldCount + 5);
}

}  // namespace
}  // namespace editor
