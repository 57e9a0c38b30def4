/*
 * Tests ParamRecord. It refuses reads and edits until a first Commit fills it, that commit emits
 * changed, and SetField accepts a value only for a known name and only within that field's range.
 */
#include "controlpanel/core/param_record.h"

#include <gtest/gtest.h>

namespace tremmox::panel {
namespace {

TEST(PanelParamRecord, StartsEmptyAndRefusesEditsUntilTheFirstCommit) {
  ParamRecord record;
  int changes = 0;
  QObject::connect(&record, &ParamRecord::changed, [&] { ++changes; });
  EXPECT_TRUE(record.IsEmpty());
  EXPECT_FALSE(record.Field(u"ATT").has_value());
  // A refused edit on an empty record emits no changed signal.
  EXPECT_FALSE(record.SetField(u"Status_1", 1));
  EXPECT_EQ(changes, 0);

  ParamValues v;
  v.ATT = 12;
  v.Status_[7] = true;
  record.Commit(v);
  EXPECT_FALSE(record.IsEmpty());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(record.Field(u"ATT"), 12);
  EXPECT_EQ(record.Field(u"Status_7"), 1);
}

TEST(PanelParamRecord, SetFieldChecksNameWritabilityAndRange) {
  ParamRecord record;
  record.Commit(ParamValues{});
  struct Case {
    const char16_t* name;
    int value;
    bool accepted;
  };
  const Case cases[] = {
      {u"Status_1", 1, true},   {u"Status_2", 2, false},  {u"ATT", 255, true},
      {u"ATT", 256, false},     {u"ATT_FFB", -1, false},  {u"MassageTime", 65535, true},
      {u"M8", 7, true},         {u"M9", 7, false},        {u"CRC", 1, false},
      {u"Status", 1, false},    {u"att", 1, false},
  };
  for (const Case& c : cases) {
    const QString name = QString::fromUtf16(c.name);
    // Names are case-sensitive ("att" is refused). Status_2 takes no 2, ATT no 256 and ATT_FFB no
    // -1, and CRC and the packed Status are refused whatever the value.
    EXPECT_EQ(record.SetField(name, c.value), c.accepted) << name.toStdString() << "=" << c.value;
    if (c.accepted) {
      // An accepted value reads back unchanged through Field.
      EXPECT_EQ(record.Field(name), c.value);
    }
  }
  // The sum, 29, is the count of names Fields() must list.
  EXPECT_EQ(ParamRecord::Fields().size(), 2 + 8 + 4 + 8 + 5 + 2);
}

}  // namespace
}  // namespace tremmox::panel
