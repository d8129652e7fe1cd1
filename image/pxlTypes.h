#pragma once

// Vocabulary shared by the image library and the format plug-ins. The values are
// fixed: plug-ins and files exchange them as plain ints, and data types form masks.

// One bit per element type so that a set of types is an int mask.
enum pxlDataType : int {
  pxlDataBit = 1,
  pxlDataUChar = 2,
  pxlDataChar = 4,
  pxlDataUShort = 8,
  pxlDataShort = 16,
  pxlDataUInt = 32,
  pxlDataInt = 64,
  pxlDataFloat = 128,
  pxlDataDouble = 256,
};

constexpr int pxlDataUnsignedMask = 0x2B;
constexpr int pxlDataSignedMask = 0x1D4;
constexpr int pxlDataAllMask = 0x1FF;

// Flags of pxlDataClosestType.
enum : int {
  pxlClosestSigned = 1,    // choose among the signed types
  pxlClosestAnyClass = 2,  // choose among all types
  pxlClosestNoWiden = 4,   // never pick a wider type
};

enum pxlOrder : int {
  pxlOrderInterleaved = 1,
  pxlOrderSequential = 2,
  pxlOrderSeparate = 4,
};

enum pxlOrientation : int {
  pxlOrientUpperLeft = 1,
  pxlOrientUpperRight = 2,
  pxlOrientLowerRight = 3,
  pxlOrientLowerLeft = 4,
  pxlOrientLeftUpper = 5,
  pxlOrientRightUpper = 6,
  pxlOrientRightLower = 7,
  pxlOrientLeftLower = 8,
};

enum pxlFlip : int {
  pxlFlipNone = 0,
  pxlFlipX = 1,
  pxlFlipY = 2,
  pxlFlipXY = 3,
};

enum pxlColorModel : int {
  pxlCMNegative = 1,
  pxlCMLuminance = 2,
  pxlCMRGB = 3,
  pxlCMColorIndex = 4,
  pxlCMRGBA = 5,
  pxlCMHSV = 6,
  pxlCMCMY = 7,
  pxlCMCMYK = 8,
  pxlCMBGR = 9,
  pxlCMABGR = 10,
  pxlCMMultiSpectral = 11,
  pxlCMYCC = 12,
  pxlCMLuminanceAlpha = 13,
};

enum pxlCompression : int {
  pxlCompNone = 1,
  pxlCompKVRRLE = 2,
  pxlCompCCITTG3 = 3,
  pxlCompCCITTG4 = 4,
  pxlCompLZW = 5,
  pxlCompJPEG = 6,
  pxlCompMacRLE = 7,
  pxlCompZip = 8,
};

// Result of pxlConverter::checkMask.
enum pxlFillMode : int {
  pxlFillNone = 0,
  pxlFillPartial = 1,
  pxlFillAll = 2,
};
