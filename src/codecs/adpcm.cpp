/*
 * Encodes and decodes one sample at a time with the adaptive differential PCM of the G.72x
 * recommendations, at 5, 4 or 3 bits per code, each rate described by a row of kTables. The
 * encoder and decoder share all their state through AdpcmState. Each call predicts the sample from
 * the pole and zero delay lines and derives the scale factor. finishCode then reconstructs the
 * quantised difference and runs update. The two sides stay in step only if they start from the
 * same state and see the same codes in the same order. Encoding drops two bits of each 16-bit
 * value, and decoding multiplies by 4.
 */
#include "codecs/adpcm.h"

#include <cstdlib>

// The reference computation of the G.72x recommendations. Intermediate
// values are kept in 16 bits where the recommendation's blocks are 16 bits
// wide; the narrowing casts below are part of the algorithm, not accidents.

namespace sx {

namespace {

using i16 = std::int16_t;

// Powers of two from 1 to 0x4000. quan over this table gives a value's bit length for values below
// 0x8000: quan(5, kPower2, 15) is 3, and quan(0, ...) is 0.
constexpr i16 kPower2[15] = {1,     2,     4,     8,     0x10,   0x20,   0x40,  0x80,
                             0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// Quantiser decision levels, reconstruction levels (log domain), scale
// factor multipliers and speed-control weights of each rate.
struct CodecTables {
    const i16* decisionLevels;
    int decisionCount;
    const i16* reconstruction;
    const i16* multipliers;
    int multiplierShift; // G.721's multipliers are stored scaled down by 32
    const i16* speedWeights;
    int bits;
    int magnitudeMask; // mask of the reconstructed difference's magnitude
};

constexpr i16 kQuant40[15] = {-122, -16, 68,  139, 198, 250, 298, 339,
                              378,  413, 445, 475, 502, 528, 553};
constexpr i16 kRecon40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                              459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                              395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr i16 kMult40[32] = {448,   448,   768,   1248,  1280,  1312,  1856,  3200,
                             4512,  5728,  7008,  8960,  11456, 14080, 16928, 22272,
                             22272, 16928, 14080, 11456, 8960,  7008,  5728,  4512,
                             3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr i16 kSpeed40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200,
                              0x200, 0x200, 0x400, 0x600, 0x800, 0xA00, 0xC00, 0xC00,
                              0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400, 0x200, 0x200,
                              0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

constexpr i16 kQuant32[7] = {-124, 80, 178, 246, 300, 349, 400};
constexpr i16 kRecon32[16] = {-2048, 4,   135, 213, 273, 323, 373, 425,
                              425,   373, 323, 273, 213, 135, 4,   -2048};
constexpr i16 kMult32[16] = {-12,  18,  41,  64,  112, 198, 355, 1122,
                             1122, 355, 198, 112, 64,  41,  18,  -12};
constexpr i16 kSpeed32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                              0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

constexpr i16 kQuant24[3] = {8, 218, 331};
constexpr i16 kRecon24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr i16 kMult24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr i16 kSpeed24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

// Index 0 is the 5-bit rate, 1 the 4-bit rate and 2 the 3-bit rate, and tablesOf indexes the array
// with the AdpcmCodec value. The decision counts 15, 7 and 3 are one less than half the code
// counts 32, 16 and 8.
constexpr CodecTables kTables[kAdpcmCodecCount] = {
    {kQuant40, 15, kRecon40, kMult40, 0, kSpeed40, 5, 0x7FFF},
    {kQuant32, 7, kRecon32, kMult32, 5, kSpeed32, 4, 0x3FFF},
    {kQuant24, 3, kRecon24, kMult24, 0, kSpeed24, 3, 0x3FFF},
};

// Index of the first table entry above val (the table's size when none is).
int quan(int val, const i16* table, int size) {
    // A linear scan over an ascending table: quan(100, kQuant32, 7) passes -124 and 80, then stops
    // at 178 and gives 1.
    int i = 0;
    while (i < size && val >= table[i])
        ++i;
    return i;
}

// Multiplies a predictor coefficient by a signal in the floating format.
int fmult(int an, int srn) {
    // A negative coefficient is negated and kept to 13 bits.
    const i16 anmag = static_cast<i16>(an > 0 ? an : ((-an) & 0x1FFF));
    const i16 anexp = static_cast<i16>(quan(anmag, kPower2, 15) - 6);
    // The magnitude is shifted so that its top bit lands at bit 5, giving a 6-bit mantissa. For
    // example, 0x300 has bit length 10, so anexp is 4 and the mantissa is 0x30; a zero magnitude
    // uses 32.
    const i16 anmant = static_cast<i16>(anmag == 0   ? 32
                                        : anexp >= 0 ? anmag >> anexp
                                                     : anmag << -anexp);
    // srn holds its exponent in bits 6 to 9 and its mantissa in bits 0 to 5 (077 is octal 63). The
    // product's exponent is the sum of the two exponents less 13, and 0x30 rounds the mantissa
    // product before the shift by 4.
    const i16 wanexp = static_cast<i16>(anexp + ((srn >> 6) & 0xF) - 13);
    const i16 wanmant = static_cast<i16>((anmant * (srn & 077) + 0x30) >> 4);
    const i16 retval =
        static_cast<i16>(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
    // The result is negative when exactly one of an and srn is negative. toFloat's negative values
    // are below zero as 16-bit numbers.
    return (an ^ srn) < 0 ? -retval : retval;
}

// Adds up six terms, each a zero coefficient b[i], shifted right by 2, times the matching past
// quantised difference dq[i]. The callers halve the sum.
int predictorZero(const AdpcmState& s) {
    int sezi = fmult(s.b[0] >> 2, s.dq[0]);
    for (int i = 1; i < 6; ++i)
        sezi += fmult(s.b[i] >> 2, s.dq[i]);
    return sezi;
}

int predictorPole(const AdpcmState& s) {
    // The two poles a[1] and a[0] applied to the last two reconstructed signals sr[1] and sr[0].
    return fmult(s.a[1] >> 2, s.sr[1]) + fmult(s.a[0] >> 2, s.sr[0]);
}

// The quantiser scale factor, mixing the fast and slow factors by speed.
int stepSize(const AdpcmState& s) {
    // At ap 256 or above, the fast factor yu is used alone. Otherwise the slow factor yl>>6 moves
    // toward yu by al/64; for example, ap 128 gives al 32, which puts y halfway between them.
    // Adding 0x3F in the negative branch makes that step round toward zero, as the positive branch
    // does.
    if (s.ap >= 256) return s.yu;
    int y = s.yl >> 6;
    const int dif = s.yu - y;
    const int al = s.ap >> 2;
    if (dif > 0)
        y += (dif * al) >> 6;
    else if (dif < 0)
        y += (dif * al + 0x3F) >> 6;
    return y;
}

int quantize(int d, int y, const i16* table, int size) {
    // The difference is turned into a log value: exp is the bit length of |d|/2, mant takes 7 bits
    // below the top bit, and dl is exp*128+mant. Subtracting y>>2 scales dl by the step size
    // before the decision table is searched.
    const i16 dqm = static_cast<i16>(std::abs(d));
    const i16 exp = static_cast<i16>(quan(dqm >> 1, kPower2, 15));
    const i16 mant = static_cast<i16>(((dqm << 7) >> exp) & 0x7F);
    const i16 dl = static_cast<i16>((exp << 7) + mant);
    const i16 dln = static_cast<i16>(dl - (y >> 2));
    const int i = quan(dln, table, size);
    // Negative differences mirror the positive codes into the upper half. With 4 bits (size 7), i
    // = 3 gives code 12, and every code from 8 to 15 has the sign bit 8 set.
    if (d < 0) return (size << 1) + 1 - i;
    if (i == 0) return (size << 1) + 1; // a zero difference uses the top positive code
    return i;
}

// The quantised difference in sign-magnitude form (negative: bit 15 set).
int reconstruct(bool negative, int dqln, int y) {
    // dql is the log value of the difference plus the scale. A negative dql gives a zero
    // magnitude. Bits 7 to 10 hold the exponent, and the low 7 bits below an implied 128 form the
    // mantissa. For example, dql 0x400 gives dex 8, dqt 128 and dq 16384>>6 = 256.
    const i16 dql = static_cast<i16>(dqln + (y >> 2));
    if (dql < 0) return negative ? -0x8000 : 0;
    const i16 dex = static_cast<i16>((dql >> 7) & 15);
    const i16 dqt = static_cast<i16>(128 + (dql & 127));
    const i16 dq = static_cast<i16>((dqt << 7) >> (14 - dex));
    return negative ? dq - 0x8000 : dq;
}

// The floating format of the predictor's delay lines: 4-bit exponent,
// 6-bit mantissa, and -0x400 for negative values.
i16 toFloat(int magnitude, bool negative) {
    // Zero is 0x20, a mantissa of 32 with exponent 0, or 0xFC20 when negative. As an example, a
    // magnitude of 100 gives exp 7 and (7<<6)+(6400>>7) = 448+50 = 498.
    if (magnitude == 0) return static_cast<i16>(negative ? 0xFC20 : 0x20);
    const int exp = quan(magnitude, kPower2, 15);
    const int value = (exp << 6) + ((magnitude << 6) >> exp);
    return static_cast<i16>(negative ? value - 0x400 : value);
}

// The order of steps matters. The transition test reads the previous yl and td before either
// changes. The coefficients compare the new dq and pk0 with the old dq[] and pk[] before the delay
// lines shift. The tone detector then uses the new a2p, and the speed control uses the new td.
void update(AdpcmState& s, int codeSize, int y, int wi, int fi, int dq, int sr, int dqsez) {
    const i16 pk0 = dqsez < 0 ? 1 : 0;
    const i16 mag = static_cast<i16>(dq & 0x7FFF);

    // Transition detector.
    const i16 ylint = static_cast<i16>(s.yl >> 15);
    // yl's bits from 15 up form the integer part of the threshold's exponent, and bits 10 to 14
    // form a 5-bit fraction.
    const i16 ylfrac = static_cast<i16>((s.yl >> 10) & 0x1F);
    const i16 thr1 = static_cast<i16>((32 + ylfrac) << ylint);
    // Above ylint 9, the threshold is fixed at 31<<10, which keeps it within 16 bits. dqthr is
    // three quarters of thr2; for example, ylint 3 and ylfrac 0 give a thr1 of 256 and a dqthr of
    // 192.
    const i16 thr2 = static_cast<i16>(ylint > 9 ? 31 << 10 : thr1);
    const i16 dqthr = static_cast<i16>((thr2 + (thr2 >> 1)) >> 1);
    const bool tr = s.td != 0 && mag > dqthr;

    // Scale factor adaptation and its limits.
    int yu = y + ((wi - y) >> 5);
    // The new fast factor moves 1/32 of the way from y toward wi and is then clamped to 544..5120.
    if (yu < 544)
        yu = 544;
    else if (yu > 5120)
        yu = 5120;
    s.yu = static_cast<i16>(yu);
    // yl moves toward yu by 1/64 per step and settles at 64 times yu, which is why stepSize shifts
    // it down by 6.
    s.yl += s.yu + ((-s.yl) >> 6);

    i16 a2p = 0;
    if (tr) {
        // A transition clears every predictor coefficient, and a2p stays 0 for the tone detector.
        s.a = {};
        s.b = {};
    } else {
        const i16 pks1 = static_cast<i16>(pk0 ^ s.pk[0]);
        // Second pole coefficient.
        a2p = static_cast<i16>(s.a[1] - (s.a[1] >> 7));
        if (dqsez != 0) {
            const i16 fa1 = pks1 ? s.a[0] : static_cast<i16>(-s.a[0]);
            if (fa1 < -8191)
                a2p = static_cast<i16>(a2p - 0x100);
            else if (fa1 > 8191)
                a2p = static_cast<i16>(a2p + 0xFF);
            else
                a2p = static_cast<i16>(a2p + (fa1 >> 5));
            if (pk0 ^ s.pk[1]) {
                if (a2p <= -12160)
                    a2p = -12288;
                else if (a2p >= 12416)
                    a2p = 12288;
                else
                    a2p = static_cast<i16>(a2p - 0x80);
            } else if (a2p <= -12416) {
                a2p = -12288;
            } else if (a2p >= 12160) {
                a2p = 12288;
            } else {
                a2p = static_cast<i16>(a2p + 0x80);
            }
        }
        s.a[1] = a2p;
        // First pole coefficient, limited by the second.
        s.a[0] = static_cast<i16>(s.a[0] - (s.a[0] >> 8));
        // a[0] loses 1/256 of itself and moves by 192 toward sign agreement. It is then bounded by
        // 15360 - a2p, which gives ±15360 when a2p is 0.
        if (dqsez != 0) s.a[0] = static_cast<i16>(pks1 == 0 ? s.a[0] + 192 : s.a[0] - 192);
        const i16 a1ul = static_cast<i16>(15360 - a2p);
        if (s.a[0] < -a1ul)
            s.a[0] = static_cast<i16>(-a1ul);
        else if (s.a[0] > a1ul)
            s.a[0] = a1ul;
        // Zero coefficients.
        for (int i = 0; i < 6; ++i) {
            // Each b[i] loses 1/512 at 5 bits and 1/256 at the other rates. When dq is not zero,
            // b[i] then moves by 128 according to whether dq and dq[i] have the same sign.
            s.b[i] = static_cast<i16>(s.b[i] - (s.b[i] >> (codeSize == 5 ? 9 : 8)));
            if (dq & 0x7FFF)
                s.b[i] = static_cast<i16>((dq ^ s.dq[i]) >= 0 ? s.b[i] + 128 : s.b[i] - 128);
        }
    }

    // Shifts the delay line so that index 0 always holds the newest difference.
    for (int i = 5; i > 0; --i)
        s.dq[i] = s.dq[i - 1];
    s.dq[0] = toFloat(mag, dq < 0);

    s.sr[1] = s.sr[0];
    // The reconstructed signal is stored in the floating format. Zero becomes 0x20, and -32768 is
    // mapped straight to 0xFC20 instead of going through toFloat.
    if (sr == 0)
        s.sr[0] = 0x20;
    else if (sr > 0)
        s.sr[0] = toFloat(sr, false);
    else if (sr > -32768)
        s.sr[0] = toFloat(-sr, true);
    else
        s.sr[0] = static_cast<i16>(0xFC20);

    s.pk[1] = s.pk[0];
    s.pk[0] = pk0;

    // Tone detector.
    s.td = (!tr && a2p < -11776) ? 1 : 0;

    // Adaptation speed control.
    s.dms = static_cast<i16>(s.dms + ((fi - s.dms) >> 5));
    s.dml = static_cast<i16>(s.dml + (((fi << 2) - s.dml) >> 7));
    if (tr)
        s.ap = 256;
    else if (y < 1536 || s.td == 1 || std::abs((s.dms << 2) - s.dml) >= (s.dml >> 3))
        s.ap = static_cast<i16>(s.ap + ((0x200 - s.ap) >> 4));
    else
        s.ap = static_cast<i16>(s.ap + ((-s.ap) >> 4));
}

const CodecTables& tablesOf(AdpcmCodec codec) {
    const int index = static_cast<int>(codec);
    // Any value outside 0..kAdpcmCodecCount-1 falls back to row 1, the 4-bit rate.
    return kTables[index >= 0 && index < kAdpcmCodecCount ? index : 1];
}

// The common tail of encoding and decoding: reconstruct, update, return sr.
int finishCode(AdpcmState& s, const CodecTables& t, int code, int y, i16 se, i16 sez) {
    // The top bit of a code is its sign, such as 0x8 for a 4-bit code.
    const int signBit = 1 << (t.bits - 1);
    const i16 dq = static_cast<i16>(reconstruct((code & signBit) != 0, t.reconstruction[code], y));
    // A negative dq is sign-magnitude, so its masked magnitude is subtracted from the estimate se.
    // dqsez works out to dq + sez, and update uses its sign as pk0.
    const i16 sr = static_cast<i16>(dq < 0 ? se - (dq & t.magnitudeMask) : se + dq);
    const i16 dqsez = static_cast<i16>(sr + sez - se);
    update(s, t.bits, y, t.multipliers[code] << t.multiplierShift, t.speedWeights[code], dq, sr,
           dqsez);
    return sr;
}

} // namespace

int adpcmCodeBits(AdpcmCodec codec) {
    // Gives 5, 4 or 3, and 4 for a codec value outside the table.
    return tablesOf(codec).bits;
}

bool adpcmCodecFromSubtype(std::uint32_t subtype, AdpcmCodec& codec) {
    // Subtypes 1..kAdpcmCodecCount map to codecs 0..count-1. Any other subtype returns false and
    // leaves codec as it was.
    if (subtype < 1 || subtype > kAdpcmCodecCount) return false;
    codec = static_cast<AdpcmCodec>(subtype - 1);
    return true;
}

int adpcmEncode(AdpcmState& s, AdpcmCodec codec, std::int16_t value) {
    const CodecTables& t = tablesOf(codec);
    // The arithmetic shift drops the two low bits, so 1000 becomes 250 and -1 stays -1.
    const int sl = value >> 2; // the standard's 14-bit range
    const i16 sezi = static_cast<i16>(predictorZero(s));
    const i16 sez = static_cast<i16>(sezi >> 1);
    const i16 sei = static_cast<i16>(sezi + predictorPole(s));
    const i16 se = static_cast<i16>(sei >> 1);
    const i16 d = static_cast<i16>(sl - se);
    const i16 y = static_cast<i16>(stepSize(s));
    const int code = quantize(d, y, t.decisionLevels, t.decisionCount);
    // The encoder also runs the reconstruction and update, so its state follows the same path as
    // the decoder's for the same code.
    finishCode(s, t, code, y, se, sez);
    return code;
}

int adpcmDecode(AdpcmState& s, AdpcmCodec codec, int code) {
    const CodecTables& t = tablesOf(codec);
    // Bits above the code width are ignored, so a 3-bit decoder reads 0x1F as 7.
    code &= (1 << t.bits) - 1;
    const i16 sezi = static_cast<i16>(predictorZero(s));
    const i16 sez = static_cast<i16>(sezi >> 1);
    const i16 sei = static_cast<i16>(sezi + predictorPole(s));
    const i16 se = static_cast<i16>(sei >> 1);
    const i16 y = static_cast<i16>(stepSize(s));
    // Scales the reconstructed value back by 4, so an sr of 250 returns 1000. The two bits dropped
    // by encoding are not recovered.
    return finishCode(s, t, code, y, se, sez) * 4;
}

} // namespace sx
