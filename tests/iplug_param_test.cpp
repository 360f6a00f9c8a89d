// IParam mapping and display; IByteChunk reads and writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "iplug/IByteChunk.h"
#include "iplug/IParam.h"

using iplug::IByteChunk;
using iplug::IParam;

TEST(IParam, InitSetsDefaultRangeAndPrecision) {
  // The expected precision follows from the step: 0.1 and 0.5 need one decimal, 0.25 two and 1
  // none. The normalised default is its place in the range, so -18 in -30..-6 gives 12 / 24 = 0.5.
  struct Case {
    double def, min, max, step;
    int precision;
  } cases[] = {{0, -24, 24, 0.1, 1}, {-18, -30, -6, 0.5, 1}, {4, 1, 10, 0.5, 1}, {0, 0, 1, 0.25, 2}, {3, 0, 10, 1, 0}};
  for (const auto& c : cases) {
    IParam p;
    p.InitDouble("P", c.def, c.min, c.max, c.step, "dB");
    EXPECT_EQ(p.Value(), c.def);
    EXPECT_EQ(p.GetDefault(), c.def);
    EXPECT_DOUBLE_EQ(p.GetDefault(true), (c.def - c.min) / (c.max - c.min));
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << c.step;
    EXPECT_STREQ(p.GetLabel(), "dB");
    EXPECT_STREQ(p.GetName(), "P");
  }
}

// The step only sets the display precision: normalised values between grid
// points map to plain values between them.
TEST(IParam, NormalisedMappingIsContinuous) {
  IParam trim;
  trim.InitDouble("Trim", 0, -24, 24, 0.1, "dB");
  // The range spans 48 dB, so 0.04 / 48 above the centre means 0.04 dB, less than one 0.1 step;
  // snapping to the grid would return 0. Inputs outside 0..1 clamp to the ends, and NaN falls to
  // the minimum.
  struct Case {
    double n, plain;
  } cases[] = {{0, -24},  {1, 24},  {0.5, 0}, {0.5 + 0.04 / 48, 0.04}, {0.5 + 0.26 / 48, 0.26},
               {-3, -24}, {7, 24}, {std::numeric_limits<double>::quiet_NaN(), -24}};
  for (const auto& c : cases) EXPECT_NEAR(trim.FromNormalized(c.n), c.plain, 1e-12) << c.n;
  EXPECT_EQ(trim.FromNormalized(0), -24);  // the ends are exact
  EXPECT_EQ(trim.FromNormalized(1), 24);
  EXPECT_DOUBLE_EQ(trim.ToNormalized(-24), 0.0);
  EXPECT_DOUBLE_EQ(trim.ToNormalized(12), 0.75);
  EXPECT_DOUBLE_EQ(trim.ToNormalized(100), 1.0);

  IParam target;
  target.InitDouble("Sustained target", -18, -30, -6, 0.5, "dB");
  // -17.75 lies halfway between the grid points -18 and -17.5, so snapping either way would show.
  target.SetNormalized(target.ToNormalized(-17.75));
  EXPECT_NEAR(target.Value(), -17.75, 1e-12);
  IParam length;
  length.InitDouble("Capture length", 4, 1, 10, 0.5, "s");
  length.SetNormalized(length.ToNormalized(4.6));
  EXPECT_NEAR(length.Value(), 4.6, 1e-12);
  // Any plain value survives plain -> normalised -> plain.
  for (int k = 0; k <= 240; ++k) {
    const double plain = -30 + 0.1 * k + 0.013;
    // A value above the maximum would be clamped and not come back, so the loop stops there: k =
    // 239 gives -6.087, k = 240 gives -5.987.
    if (plain > -6) break;
    EXPECT_NEAR(target.FromNormalized(target.ToNormalized(plain)), plain, 1e-12);
  }
}

TEST(IParam, SetClampsAndDefaultRestores) {
  IParam p;
  p.InitDouble("Capture length", 4, 1, 10, 0.5, "s");
  p.Set(12);
  EXPECT_EQ(p.Value(), 10);
  p.Set(-1);
  EXPECT_EQ(p.Value(), 1);
  // NaN selects the default here, not the minimum as in FromNormalized. The value was 1 before, so
  // 4 also rules out keeping the old one.
  p.Set(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(p.Value(), 4);
  p.Set(7.25);  // plain values are clamped, never snapped
  EXPECT_EQ(p.Value(), 7.25);
  p.SetToDefault();
  EXPECT_EQ(p.Value(), 4);
}

TEST(IParam, DisplayUsesTheStepDecimals) {
  IParam p;
  p.InitDouble("Trim", 0, -24, 24, 0.1, "dB");
  // -0.04 rounds to zero at one decimal and must lose its minus sign, as must -0.0. 1.25 is an
  // exact binary tie and goes to the even digit.
  struct Case {
    double v;
    const char* text;
  } cases[] = {{0, "0.0"}, {-0.0, "0.0"}, {-0.04, "0.0"}, {-3.5, "-3.5"}, {24, "24.0"}, {1.25, "1.2"}, {-24, "-24.0"}};
  for (const auto& c : cases) {
    std::string s;
    p.GetDisplay(c.v, s);
    EXPECT_EQ(s, c.text) << c.v;
  }
  p.Set(-6.5);
  // "-6.5" needs five bytes with its terminator, one more than this holds.
  char buf[4];
  p.GetDisplay(buf, sizeof buf);
  EXPECT_STREQ(buf, "-6.");  // cut to the buffer, terminated
  double v = 0;
  EXPECT_TRUE(p.StringToValue("-3.5 dB", v));
  EXPECT_EQ(v, -3.5);
  EXPECT_TRUE(p.StringToValue("99", v));
  EXPECT_EQ(v, 24);
  EXPECT_FALSE(p.StringToValue("dB", v));
  EXPECT_FALSE(p.StringToValue("nan", v));
}

TEST(IByteChunk, PutAndGetWordsDoublesAndBytes) {
  IByteChunk c;
  uint32_t marker = 0x4C564C53;
  double d = -18.5;
  int32_t w = -7;
  EXPECT_EQ(c.Put(&marker), 4);
  EXPECT_EQ(c.Put(&d), 12);
  EXPECT_EQ(c.Put(&w), 16);
  EXPECT_EQ(c.PutBytes("abc", 3), 19);
  ASSERT_EQ(c.Size(), 19);
  // Little-endian on the wire.
  EXPECT_EQ(c.GetData()[0], 0x53);
  EXPECT_EQ(c.GetData()[3], 0x4C);

  uint32_t m2 = 0;
  double d2 = 0;
  int32_t w2 = 0;
  char s[3];
  int pos = c.Get(&m2, 0);
  pos = c.Get(&d2, pos);
  pos = c.Get(&w2, pos);
  pos = c.GetBytes(s, 3, pos);
  EXPECT_EQ(pos, 19);
  EXPECT_EQ(m2, marker);
  EXPECT_EQ(d2, d);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(std::string(s, 3), "abc");

  // Reads past the end or from a bad position fail with -1 and leave the
  // target alone.
  d2 = 1.0;
  // Eight bytes from 12 would end at 20, one past the 19 stored; four bytes from 15, below, end at
  // exactly 19 and succeed.
  EXPECT_EQ(c.Get(&d2, 12), -1);
  EXPECT_EQ(d2, 1.0);
  EXPECT_EQ(c.Get(&w2, -1), -1);
  EXPECT_EQ(c.Get(&w2, 16), -1);
  EXPECT_EQ(c.Get(&w2, 15), 19);
  EXPECT_EQ(c.PutBytes(nullptr, 4), 0);
  EXPECT_EQ(c.PutBytes("x", -1), 0);
  c.Clear();
  EXPECT_EQ(c.Size(), 0);
  EXPECT_TRUE(c.Resize(8));
  // d2 still held 1.0, so the 0.0 shows that the resized chunk reads as zeros.
  EXPECT_EQ(c.Get(&d2, 0), 8);
  EXPECT_EQ(d2, 0.0);
}
