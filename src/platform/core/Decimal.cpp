/*
 * Does decimal arithmetic on a mantissa below 10^38, a power of ten, a sign and a NaN flag. The
 * general paths build an intermediate that is exact or carries a sticky flag for what was cut off;
 * finish() then rounds it once, fits the exponent and hands faults to the behaviour, whose answer
 * can replace the result. Small mantissas take shortcuts that must round as the general path does.
 * Powers also round along the way to stay within 38 digits. Comparing and hashing treat values
 * that differ only in trailing zeros as equal.
 */
#include "platform/core/Decimal.h"

#include "platform/core/Exception.h"

#include <QDebug>
#include <QHashFunctions>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace wf {

namespace {

using u64 = uint64_t;
using u128 = unsigned __int128;

constexpr u128 makePow10(int n) {
    u128 v = 1;
    while (n-- > 0)
        v *= 10;
    return v;
}

// Ends at 10^38, the last power of ten that fits in 128 bits, so an index above 38 is out of
// bounds and callers check for it first.
struct Pow10Table {
    u128 v[39];
    constexpr Pow10Table() : v{} {
        for (int i = 0; i < 39; ++i)
            v[i] = makePow10(i);
    }
};
constexpr Pow10Table kPow10;
constexpr u128 pow10(int n) { return kPow10.v[n]; }
constexpr u128 kMantissaLimit = makePow10(38); // exclusive

// 10^19 is the last power of ten that fits in 64 bits; steps by powers of ten are therefore cut
// into pieces of at most 19 digits.
struct Pow10Table64 {
    u64 v[20];
    constexpr Pow10Table64() : v{} {
        for (int i = 0; i < 20; ++i)
            v[i] = u64(makePow10(i));
    }
};
constexpr Pow10Table64 kPow10x64;
constexpr const u64* kPow10u64 = kPow10x64.v;

inline bool fits64(u128 v) { return (v >> 64) == 0; }

inline int bitLength(u128 v) {
    const u64 hi = u64(v >> 64), lo = u64(v);
    // The zero tests are needed because the builtin is undefined for 0.
    return hi ? 128 - __builtin_clzll(hi) : (lo ? 64 - __builtin_clzll(lo) : 0);
}

// Number of decimal digits; 0 for 0.
inline int digitCount(u128 v) {
    // 1233/4096 approximates log10(2), so t is the digit count or one less, and the comparison
    // settles it. Both 999 and 1000 have 10 bits and give t = 3; only 1000 reaches 10^3, so the
    // answers are 3 and 4.
    const int t = (bitLength(v) * 1233) >> 12;
    return t + (v >= pow10(t));
}

// (hi:lo) / d where hi < d, so the quotient fits in 64 bits.
inline u64 div128by64(u64 hi, u64 lo, u64 d, u64& rem) {
#if defined(__x86_64__)
    u64 q;
    // The instruction traps when the quotient needs more than 64 bits, so hi < d is a hard
    // precondition. divSmall() keeps it because a remainder is below its divisor, and the scaled
    // division tests for it.
    __asm__("divq %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d));
    return q;
#else
    const u128 n = (u128(hi) << 64) | lo;
    rem = u64(n % d);
    return u64(n / d);
#endif
}

// 256-bit unsigned integer for intermediate results (products, aligned sums, scaled dividends).
struct U256 {
    u128 hi = 0, lo = 0;
};

inline bool isZero(const U256& a) { return !a.hi && !a.lo; }

inline int compare(const U256& a, const U256& b) {
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
        return a.lo < b.lo ? -1 : 1;
    return 0;
}

inline U256 add(const U256& a, const U256& b) {
    U256 r;
    r.lo = a.lo + b.lo;
    // An unsigned sum that wrapped is smaller than either operand, which makes the comparison the
    // carry.
    r.hi = a.hi + b.hi + (r.lo < a.lo);
    return r;
}

// Needs a >= b, otherwise the difference wraps. The comparison is the borrow from the upper half.
inline U256 sub(const U256& a, const U256& b) {
    U256 r;
    r.lo = a.lo - b.lo;
    r.hi = a.hi - b.hi - (a.lo < b.lo);
    return r;
}

U256 mul128(u128 a, u128 b) {
    const u64 a0 = u64(a), a1 = u64(a >> 64), b0 = u64(b), b1 = u64(b >> 64);
    const u128 p00 = u128(a0) * b0, p01 = u128(a0) * b1, p10 = u128(a1) * b0, p11 = u128(a1) * b1;
    // Adds three values below 2^64, so the middle column cannot overflow; its own upper half goes
    // on into r.hi.
    const u128 mid = (p00 >> 64) + u64(p01) + u64(p10);
    U256 r;
    r.lo = u64(p00) | (mid << 64);
    r.hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    return r;
}

// Multiplies limb by limb from the lowest. A carry out of the top limb is dropped, so the product
// must fit in 256 bits.
constexpr U256 mulSmall(const U256& a, u64 m) {
    u64 limbs[4] = {u64(a.lo), u64(a.lo >> 64), u64(a.hi), u64(a.hi >> 64)};
    u128 carry = 0;
    for (u64& limb : limbs) {
        const u128 t = u128(limb) * m + carry;
        limb = u64(t);
        carry = t >> 64;
    }
    U256 r;
    r.lo = (u128(limbs[1]) << 64) | limbs[0];
    r.hi = (u128(limbs[3]) << 64) | limbs[2];
    return r;
}

constexpr U256 mulPow10(U256 a, int k) {
    // For k = 40 this multiplies by 10^19 twice and leaves 10^2 for the last step; k = 0 gives the
    // value back unchanged.
    while (k > 19) {
        a = mulSmall(a, kPow10u64[19]);
        k -= 19;
    }
    return k > 0 ? mulSmall(a, kPow10u64[k]) : a;
}

// Divides in place; answers the remainder.
inline u64 divSmall(U256& a, u64 d) {
    u64 limbs[4] = {u64(a.lo), u64(a.lo >> 64), u64(a.hi), u64(a.hi >> 64)};
    u64 rem = 0;
    // Long division from the top limb down. Each remainder is below d and becomes the upper half
    // of the next step, which is what div128by64() requires.
    for (int i = 3; i >= 0; --i)
        limbs[i] = div128by64(rem, limbs[i], d, rem);
    a.lo = (u128(limbs[1]) << 64) | limbs[0];
    a.hi = (u128(limbs[3]) << 64) | limbs[2];
    return rem;
}

// Reaches 10^77, the largest power of ten below 2^256, which is also the highest index
// digitCount() can ask for.
struct Pow10Table256 {
    U256 v[78];
    constexpr Pow10Table256() : v{} {
        v[0].lo = 1;
        for (int i = 1; i < 78; ++i)
            v[i] = mulSmall(v[i - 1], 10);
    }
};
constexpr Pow10Table256 kPow10x256;

int digitCount(const U256& a) {
    if (!a.hi)
        return digitCount(a.lo);
    const int bits = 128 + bitLength(a.hi);
    const int t = (bits * 1233) >> 12;
    return t + (compare(a, kPow10x256.v[t]) >= 0);
}

// Divides by a 128-bit divisor; answers the quotient, the remainder in rem.
U256 divide(const U256& n, u128 d, u128& rem) {
    // A divisor of 64 bits goes limb by limb; a larger one needs the slower loop below, one
    // quotient bit a turn.
    if (fits64(d)) {
        U256 q = n;
        rem = divSmall(q, u64(d));
        return q;
    }
    // d < 10^38 < 2^127, so the shifted remainder never overflows.
    U256 q;
    u128 r = 0;
    // Starting at the highest set bit skips the leading zeros; a zero dividend skips the loop and
    // leaves quotient and remainder 0.
    const int top = n.hi ? 128 + bitLength(n.hi) : bitLength(n.lo);
    for (int i = top - 1; i >= 0; --i) {
        const u128 bit = i >= 128 ? (n.hi >> (i - 128)) & 1 : (n.lo >> i) & 1;
        r = (r << 1) | bit;
        if (r >= d) {
            r -= d;
            if (i >= 128)
                q.hi |= u128(1) << (i - 128);
            else
                q.lo |= u128(1) << i;
        }
    }
    rem = r;
    return q;
}

// Removes k >= 1 low digits: the quotient, the first removed digit and whether any lower one is non-zero.
U256 dropDigits(U256 m, int64_t k, int& digit, bool& rest) {
    // A 256-bit value has at most 78 digits, so beyond that the first removed digit is a leading
    // zero and the whole value counts as the rest.
    if (k > 78) {
        digit = 0;
        rest = !isZero(m);
        return U256{};
    }
    rest = false;
    // All but one of the digits go first and only leave a mark in rest; the last one taken is the
    // digit that decides the rounding. With 12345 and k = 3, 45 sets rest, the digit is 3 and 12
    // remains.
    int n = int(k) - 1;
    while (n > 0) {
        const int c = std::min(n, 19);
        rest |= divSmall(m, kPow10u64[c]) != 0;
        n -= c;
    }
    digit = int(divSmall(m, 10));
    return m;
}

// Whether an inexact value moves away from zero when its dropped part is cut off.
inline bool roundsAway(RoundingMode mode, bool negative, int digit, bool rest, bool odd) {
    // Callers ask only when something non-zero was dropped; Down and Up do not look at the digit
    // and would move an exact value.
    switch (mode) {
    case RoundingMode::Plain:
        // Halves go away from zero whatever the sign: 2.5 becomes 3 and -2.5 becomes -3.
        return digit >= 5;
    case RoundingMode::Bankers:
        // An exact half goes to the even neighbour, so 2.5 becomes 2 and 3.5 becomes 4. With a
        // non-zero rest it was more than half and moves away from zero.
        return digit > 5 || (digit == 5 && (rest || odd));
    case RoundingMode::Down:
        // Down means towards minus infinity, not towards zero: at one decimal place -1.21 becomes
        // -1.3, while 1.21 becomes 1.2. Up is the mirror image.
        return negative;
    case RoundingMode::Up:
        return !negative;
    }
    return false;
}

// An exact (or, with sticky, slightly larger in magnitude) intermediate result.
struct Raw {
    U256 m;
    int64_t exp = 0;
    bool negative = false;
    bool sticky = false; // non-zero digits below m's last digit
};

// Rounds to 38 digits and raises nothing, for building values from text or from a mantissa and
// exponent, where a fault is told through the result.
const DecimalHandler& quietHandler() {
    static const DecimalHandler handler(RoundingMode::Plain, DecimalBehavior::NoScale, false, false, false, false);
    return handler;
}

enum class ParseStatus { Ok, Invalid, Overflow, Underflow };

inline int digitValue(char16_t c) { return c >= u'0' && c <= u'9' ? int(c - u'0') : -1; }

} // namespace

struct DecimalImpl {
    // Checks no range: the mantissa must be below 10^38 and the exponent within MinExponent and
    // MaxExponent, or the narrowing cast would change the value. Zero loses its sign and exponent
    // here, so there is just one zero.
    static Decimal make(u128 m, int64_t exp, bool negative) {
        Decimal d;
        d.m_mantissa = m;
        d.m_exponent = m ? int16_t(exp) : 0;
        d.m_negative = m && negative;
        return d;
    }

    static const DecimalBehavior& behaviorOf(const DecimalBehavior* b) {
        return b ? *b : DecimalHandler::defaultHandler();
    }

    static Decimal fault(const DecimalBehavior& b, DecimalOperation op, DecimalFault f, const Decimal& left,
                         const Decimal& right, const Decimal& computed) {
        std::optional<Decimal> v = b.exceptionDuringOperation(op, f, left, right);
        // The behaviour may raise, supply a value or answer nothing. With nothing, lost precision
        // keeps the rounded value, and the other faults turn into NaN.
        if (v)
            return *v;
        return f == DecimalFault::LossOfPrecision ? computed : Decimal::notANumber();
    }

    // Rounds to 38 digits and the behaviour's scale in one step, fits the exponent range and reports faults.
    static Decimal finish(const Raw& r, const DecimalBehavior& b, DecimalOperation op, const Decimal& left,
                          const Decimal& right) {
        if (isZero(r.m) && !r.sticky)
            return Decimal();
        const int scale = b.scale();
        // Three limits ask for digits to go: more than 38 of them, an exponent below the range,
        // and the scale. The largest wins and covers the others. For 1.2345 (12345, exponent -4)
        // at scale 2, kScale is 2, so 123 remains with digit 4 and a rest, and Plain gives 1.23.
        const int64_t k38 = digitCount(r.m) - Decimal::MaxDigits;
        const int64_t kScale = -int64_t(scale) - r.exp;
        const int64_t kMin = Decimal::MinExponent - r.exp;
        const int64_t kLimit = std::max(k38, kMin);
        const int64_t k = std::max({int64_t(0), kLimit, kScale});

        U256 q = r.m;
        int digit = 0;
        bool rest = r.sticky;
        if (k > 0) {
            bool dropped = false;
            q = dropDigits(r.m, k, digit, dropped);
            rest |= dropped;
        }
        const bool inexact = digit != 0 || rest;
        u128 mant = q.lo;
        int64_t exp = r.exp + k;
        if (inexact && roundsAway(b.roundingMode(), r.negative, digit, rest, mant & 1)) {
            ++mant;
            // Rounding up 38 nines gives 10^38, one digit too long; 10^37 with the exponent one
            // higher is the same value.
            if (mant == kMantissaLimit) {
                mant = pow10(37);
                ++exp;
            }
        }
        // The range or the 38 digits forced more digits away than the scale asked for.
        const bool limited = kLimit > 0 && kLimit > kScale;
        // A value rounded away by the scale is an ordinary zero; one pushed out by the range is an
        // underflow.
        if (mant == 0) {
            if (limited)
                return fault(b, op, DecimalFault::Underflow, left, right, Decimal());
            return Decimal();
        }
        // Trades spare mantissa digits for a smaller exponent without changing the value: 5 at
        // MaxExponent + 1 becomes 50 at MaxExponent. Only when the 38 digits are used up is it an
        // overflow.
        while (exp > Decimal::MaxExponent && mant < pow10(37)) {
            mant *= 10;
            --exp;
        }
        if (exp > Decimal::MaxExponent)
            return fault(b, op, DecimalFault::Overflow, left, right, Decimal::notANumber());
        const Decimal result = make(mant, exp, r.negative);
        // Digits lost to the scale were given up by request and are not reported; only a loss
        // forced by the 38 digits or the range is.
        if (limited && inexact)
            return fault(b, op, DecimalFault::LossOfPrecision, left, right, result);
        return result;
    }

    // An exact 128-bit result: the common case needs at most one 64-bit division.
    static Decimal finish128(u128 m, int64_t exp, bool negative, const DecimalBehavior& b, DecimalOperation op,
                             const Decimal& left, const Decimal& right) {
        const int scale = b.scale();
        if (m < kMantissaLimit && exp >= Decimal::MinExponent && exp <= Decimal::MaxExponent) {
            // No digit lies below the scale, so the value is already final.
            if (exp >= -int64_t(scale))
                return make(m, exp, negative);
            const int64_t target = -int64_t(scale);
            const int64_t k = target - exp;
            // Target is above exp here, so k is at least 1 and the lower end of the range needs no
            // second test. The power table sets the upper limit of 19.
            if (fits64(m) && k <= 19 && target <= Decimal::MaxExponent) {
                // For 12.345 at scale 2 the mantissa 12345 is divided by 10: q is 1234, rem 5 and
                // unit 1, so the dropped digit is 5 with no rest. Plain gives 12.35, Bankers keeps
                // the even 12.34.
                const u64 mm = u64(m), p = kPow10u64[k];
                u64 q = mm / p;
                const u64 rem = mm - q * p;
                if (rem) {
                    // The same decision as every other rounding: the first dropped digit and whether any
                    // other dropped digit is non-zero.
                    const u64 unit = p / 10;
                    q += roundsAway(b.roundingMode(), negative, int(rem / unit), rem % unit != 0, q & 1);
                }
                return make(q, target, negative);
            }
        }
        return finish(Raw{U256{0, m}, exp, negative}, b, op, left, right);
    }

    // Adds two non-zero values of any distance; addSub() has already dealt with zeros. The sign
    // travels with each mantissa through the swap, so the order of the operands does not matter.
    static Raw addSlow(u128 ma, int64_t ea, bool an, u128 mb, int64_t eb, bool bn) {
        if (ea < eb) {
            std::swap(ma, mb);
            std::swap(ea, eb);
            std::swap(an, bn);
        }
        const int64_t d = ea - eb;
        const int da = digitCount(ma);
        // Up to 76 digits, a scaled to b's exponent still leaves room for a carry in 256 bits, so
        // sum and difference are exact.
        if (da + d <= 76) {
            const U256 a = mulPow10(U256{0, ma}, int(d)), bb{0, mb};
            if (an == bn)
                return Raw{add(a, bb), eb, an};
            // The smaller magnitude is taken from the larger, whose sign the result gets; sub()
            // must not go below zero.
            if (compare(a, bb) >= 0)
                return Raw{sub(a, bb), eb, an};
            return Raw{sub(bb, a), eb, bn};
        }
        // b lies wholly below the digits that can survive: it only counts through its upper digits and a sticky bit.
        const int s = 76 - da;
        const U256 a = mulPow10(U256{0, ma}, s);
        // After a is widened to 76 digits, b still sits k places lower and must be cut by that
        // many. Past 38 places nothing of it remains but the sticky flag, which is right because b
        // is not zero.
        const int64_t k = d - s;
        u128 q = 0;
        bool sticky = true;
        if (k <= 38) {
            q = mb / pow10(int(k));
            sticky = mb % pow10(int(k)) != 0;
        }
        if (an == bn)
            return Raw{add(a, U256{0, q}), ea - s, an, sticky};
        // The flag means slightly more than m, so a cut-off part is first taken away as a whole
        // unit. For 1000 less 2.3, q is 2: 1000 - 3 gives 997, and the flag stands for the 0.7
        // above it.
        return Raw{sub(a, U256{0, q + (sticky ? 1 : 0)}), ea - s, an, sticky};
    }

    static Decimal addSub(const Decimal& a, const Decimal& b, bool subtract, const DecimalBehavior* behavior) {
        const DecimalBehavior& beh = behaviorOf(behavior);
        const DecimalOperation op = subtract ? DecimalOperation::Subtract : DecimalOperation::Add;
        if (a.m_nan || b.m_nan)
            return Decimal::notANumber();
        u128 ma = a.m_mantissa, mb = b.m_mantissa;
        int64_t ea = a.m_exponent, eb = b.m_exponent;
        // Subtracting is adding with b's sign turned over.
        bool an = a.m_negative, bn = b.m_negative != subtract;
        // The other operand still has to be rounded to the behaviour's scale, so it is not
        // returned as it is.
        if (mb == 0)
            return finish128(ma, ea, an, beh, op, a, b);
        if (ma == 0)
            return finish128(mb, eb, bn, beh, op, a, b);
        if (fits64(ma | mb)) {
            if (ea < eb) {
                std::swap(ma, mb);
                std::swap(ea, eb);
                std::swap(an, bn);
            }
            const int64_t d = ea - eb;
            if (d <= 19) {
                // A 64-bit value times 10^19 stays below 1.9 * 10^38, so even with mb added it
                // fits in 128 bits, whose limit is about 3.4 * 10^38.
                const u128 x = u128(u64(ma)) * kPow10u64[d];
                if (an == bn)
                    return finish128(x + mb, eb, an, beh, op, a, b);
                if (x >= mb)
                    return finish128(x - mb, eb, an, beh, op, a, b);
                return finish128(mb - x, eb, bn, beh, op, a, b);
            }
        }
        return finish(addSlow(ma, ea, an, mb, eb, bn), beh, op, a, b);
    }

    static Decimal multiply(const Decimal& a, const Decimal& b, const DecimalBehavior* behavior) {
        const DecimalBehavior& beh = behaviorOf(behavior);
        if (a.m_nan || b.m_nan)
            return Decimal::notANumber();
        if (a.m_mantissa == 0 || b.m_mantissa == 0)
            return Decimal();
        const bool negative = a.m_negative != b.m_negative;
        const int64_t exp = int64_t(a.m_exponent) + b.m_exponent;
        // Two 64-bit mantissas multiply exactly in 128 bits. The product may still exceed 38
        // digits; finish128() then passes it on to finish().
        if (fits64(a.m_mantissa | b.m_mantissa))
            return finish128(u128(u64(a.m_mantissa)) * u64(b.m_mantissa), exp, negative, beh,
                             DecimalOperation::Multiply, a, b);
        return finish(Raw{mul128(a.m_mantissa, b.m_mantissa), exp, negative}, beh, DecimalOperation::Multiply, a, b);
    }

    static Decimal divide(const Decimal& a, const Decimal& b, const DecimalBehavior* behavior) {
        const DecimalBehavior& beh = behaviorOf(behavior);
        const DecimalOperation op = DecimalOperation::Divide;
        if (a.m_nan || b.m_nan)
            return Decimal::notANumber();
        // NaN is tested before this, so NaN divided by zero is NaN without a fault, while zero
        // divided by zero is a fault.
        if (b.m_mantissa == 0)
            return fault(beh, op, DecimalFault::DivideByZero, a, b, Decimal::notANumber());
        if (a.m_mantissa == 0)
            return Decimal();
        const bool negative = a.m_negative != b.m_negative;
        const int scale = beh.scale();
        // With a scale, compute exactly the digits kept: one division and one rounding.
        if (scale != DecimalBehavior::NoScale && fits64(a.m_mantissa | b.m_mantissa) &&
            -scale >= Decimal::MinExponent && -scale <= Decimal::MaxExponent) {
            // Scaling a's mantissa by 10^s makes the whole quotient count units of the last digit
            // kept. For 2 / 3 at scale 2, s is 2 and 200 / 3 gives 66, remainder 2.
            const int64_t s = int64_t(a.m_exponent) - b.m_exponent + scale;
            if (s >= 0 && s <= 19) {
                const u64 mb = u64(b.m_mantissa);
                const u128 n = u128(u64(a.m_mantissa)) * kPow10u64[s];
                u128 q;
                u128 rem;
                if (fits64(n)) {
                    q = u64(n) / mb;
                    rem = u64(n) % mb;
                } else if (u64(n >> 64) < mb) {
                    u64 r64;
                    q = div128by64(u64(n >> 64), u64(n), mb, r64);
                    rem = r64;
                } else {
                    q = n / mb;
                    rem = n % mb;
                }
                // Leaves room for rounding up, so q stays a valid mantissa; a larger quotient goes
                // to the general case.
                if (q + 1 < kMantissaLimit) {
                    if (rem) {
                        const u128 twice = rem * 2;
                        // Only the side of the half matters, so 4, 5 and 6 stand for below, at and
                        // above it, and no rest is needed. In 2 / 3 twice the remainder is 4, more
                        // than 3, so Plain turns 66 into 67 and answers 0.67.
                        const int digit = twice > mb ? 6 : (twice == mb ? 5 : 4);
                        q += roundsAway(beh.roundingMode(), negative, digit, false, q & 1);
                    }
                    return make(q, -scale, negative);
                }
            }
        }
        // General case: at least 39 quotient digits and a sticky remainder, then one rounding.
        const int s = digitCount(b.m_mantissa) + 39 - digitCount(a.m_mantissa);
        const U256 n = mulPow10(U256{0, a.m_mantissa}, s);
        u128 rem = 0;
        // The namespace is needed because the member divide() hides the free function.
        const U256 q = wf::divide(n, b.m_mantissa, rem);
        return finish(Raw{q, int64_t(a.m_exponent) - b.m_exponent - s, negative, rem != 0}, beh, op, a, b);
    }

    // Exponentiation by squaring with intermediate results held to 38 digits.
    static Decimal power(const Decimal& a, unsigned n, const DecimalBehavior* behavior) {
        const DecimalBehavior& beh = behaviorOf(behavior);
        const DecimalOperation op = DecimalOperation::Power;
        // The exponent as a decimal serves only as the right operand reported with a fault.
        const Decimal right{int64_t(n)};
        if (a.m_nan)
            return Decimal::notANumber();
        // Any number to the power 0 is 1, zero included, because this comes before the test for a
        // zero base.
        if (n == 0)
            return finish128(1, 0, false, beh, op, a, right);
        if (a.m_mantissa == 0)
            return Decimal();
        struct Value {
            u128 m;
            int64_t exp;
        };
        bool inexact = false;
        // Multiplies magnitudes and cuts the product back to 38 digits, half away from zero
        // whatever the behaviour's mode. The flag outside remembers that digits were lost in any
        // step.
        auto mul = [&inexact](const Value& x, const Value& y) {
            const U256 p = mul128(x.m, y.m);
            const int64_t k = std::max(0, digitCount(p) - Decimal::MaxDigits);
            if (k == 0)
                return Value{p.lo, x.exp + y.exp};
            int digit = 0;
            bool rest = false;
            u128 q = dropDigits(p, k, digit, rest).lo;
            inexact |= digit != 0 || rest;
            int64_t exp = x.exp + y.exp + k;
            if (digit >= 5 && ++q == kMantissaLimit) {
                q = pow10(37);
                ++exp;
            }
            return Value{q, exp};
        };
        Value result{1, 0}, base{a.m_mantissa, a.m_exponent};
        constexpr int64_t kFar = 1 << 20; // far outside the range, yet safe from int64 overflow
        // Takes the bits of n from the lowest up, squaring base between them. For n = 5, binary
        // 101, the result takes in a, skips a^2 and takes in a^4.
        for (unsigned e = n;;) {
            if (e & 1)
                result = mul(result, base);
            e >>= 1;
            if (!e || std::abs(result.exp) > kFar || std::abs(base.exp) > kFar)
                break;
            base = mul(base, base);
        }
        // The loop works on magnitudes alone; the result is negative only for a negative base with
        // an odd power.
        const bool negative = a.m_negative && (n & 1);
        if (result.exp > kFar)
            return fault(beh, op, DecimalFault::Overflow, a, right, Decimal::notANumber());
        if (result.exp < -kFar)
            return fault(beh, op, DecimalFault::Underflow, a, right, Decimal());
        const Decimal v = finish(Raw{U256{0, result.m}, result.exp, negative}, beh, op, a, right);
        // finish() sees just the shortened mantissa and cannot know of digits lost in mul(), so
        // that loss is reported here.
        if (inexact && !v.isNaN())
            return fault(beh, op, DecimalFault::LossOfPrecision, a, right, v);
        return v;
    }

    // Reads an optional sign, digits, an optional separator with more digits and an optional
    // exponent. Spaces and grouping are not accepted, and out is written only when the answer is
    // Ok.
    template <typename Char> static ParseStatus parse(const Char* p, size_t n, Char separator, Decimal& out) {
        size_t i = 0;
        bool negative = false;
        if (i < n && (p[i] == Char('+') || p[i] == Char('-')))
            negative = p[i++] == Char('-');
        u128 mant = 0;
        int kept = 0;
        int64_t exp = 0;
        bool anyDigit = false;
        int firstDropped = -1;
        auto take = [&](int d, bool fraction) {
            anyDigit = true;
            // Leading zeros use up none of the 38 digits, but behind the separator they still move
            // the exponent: 0.05 ends as mantissa 5 with exponent -2.
            if (mant == 0 && d == 0) {
                exp -= fraction;
            } else if (kept < Decimal::MaxDigits) {
                mant = mant * 10 + unsigned(d);
                ++kept;
                exp -= fraction;
            } else {
                // Past 38 digits only the first dropped one matters for rounding. A dropped digit
                // before the separator still counts as a place, so the exponent grows.
                if (firstDropped < 0)
                    firstDropped = d;
                exp += !fraction;
            }
        };
        for (int d; i < n && (d = digitValue(char16_t(p[i]))) >= 0; ++i)
            take(d, false);
        if (i < n && p[i] == separator) {
            ++i;
            for (int d; i < n && (d = digitValue(char16_t(p[i]))) >= 0; ++i)
                take(d, true);
        }
        // One digit on either side is enough: ".5" and "5." pass, a lone sign or separator does
        // not.
        if (!anyDigit)
            return ParseStatus::Invalid;
        if (i < n && (p[i] == Char('e') || p[i] == Char('E'))) {
            ++i;
            bool expNegative = false;
            if (i < n && (p[i] == Char('+') || p[i] == Char('-')))
                expNegative = p[i++] == Char('-');
            int64_t e = 0;
            bool anyExpDigit = false;
            for (int d; i < n && (d = digitValue(char16_t(p[i]))) >= 0; ++i) {
                anyExpDigit = true;
                // The cap keeps a long exponent from overflowing while all its digits are still
                // consumed; a value that large is far out of range anyway.
                e = std::min<int64_t>(e * 10 + d, 1'000'000'000);
            }
            if (!anyExpDigit)
                return ParseStatus::Invalid;
            exp += expNegative ? -e : e;
        }
        if (i != n)
            return ParseStatus::Invalid;
        // Rounds the 39th digit half away from zero, with the same step back from 10^38 as in
        // finish().
        if (firstDropped >= 5 && ++mant == kMantissaLimit) {
            mant = pow10(37);
            ++exp;
        }
        // Zero is accepted with any exponent, before the range is looked at.
        if (mant == 0) {
            out = Decimal();
            return ParseStatus::Ok;
        }
        // The same trade of spare digits for exponent as in finish(), so a number written with a
        // high exponent is refused only if it cannot be held.
        while (exp > Decimal::MaxExponent && mant < pow10(37)) {
            mant *= 10;
            --exp;
        }
        if (exp > Decimal::MaxExponent)
            return ParseStatus::Overflow;
        if (exp < Decimal::MinExponent) {
            // Too many digits for the range: round the lowest away, as with more than 38 digits.
            const Decimal v = finish(Raw{U256{0, mant}, exp, negative}, quietHandler(), DecimalOperation::Round,
                                     Decimal(), Decimal());
            if (v.isZero())
                return ParseStatus::Underflow;
            out = v;
            return ParseStatus::Ok;
        }
        out = make(mant, exp, negative);
        return ParseStatus::Ok;
    }

    // Mantissa without trailing zeros and the matching exponent.
    static void normalized(const Decimal& d, u128& m, int& exp) {
        m = d.m_mantissa;
        exp = d.m_exponent;
        // Must leave here, since the loop below would never end on 0.
        if (m == 0) {
            exp = 0;
            return;
        }
        // Divides in 128 bits only until the rest fits in 64, where division is cheaper. If it
        // still does not fit afterwards, its last digit is not zero and nothing is left to strip.
        // 1500 with exponent -2 becomes 15 with exponent 0.
        while (!fits64(m) && m % 10 == 0) {
            m /= 10;
            ++exp;
        }
        u64 m64 = u64(m);
        if (fits64(m)) {
            while (m64 % 10 == 0) {
                m64 /= 10;
                ++exp;
            }
            m = m64;
        }
    }

    // Decimal digits of m into buf (at least 39 chars); answers their count.
    static int writeDigits(u128 m, char* buf) {
        char tmp[40];
        int n = 0;
        // The digits come out lowest first and are turned round below. The loop runs at least
        // once, so 0 gives one digit; no terminator is written.
        do {
            tmp[n++] = char('0' + int(m % 10));
            m /= 10;
        } while (m);
        for (int i = 0; i < n; ++i)
            buf[i] = tmp[n - 1 - i];
        return n;
    }
};

// ---- DecimalHandler

DecimalHandler::DecimalHandler(RoundingMode mode, int scale, bool raiseOnExactness, bool raiseOnOverflow,
                               bool raiseOnUnderflow, bool raiseOnDivideByZero)
    : m_mode(mode), m_scale(scale), m_raiseOnExactness(raiseOnExactness), m_raiseOnOverflow(raiseOnOverflow),
      m_raiseOnUnderflow(raiseOnUnderflow), m_raiseOnDivideByZero(raiseOnDivideByZero) {}

// Ignores the operation and its operands; the kind of fault and the flags decide. An empty answer
// leaves the result to the caller's rule, as for a rounded value or NaN, while underflow supplies
// zero itself.
std::optional<Decimal> DecimalHandler::exceptionDuringOperation(DecimalOperation, DecimalFault fault, const Decimal&,
                                                                const Decimal&) const {
    switch (fault) {
    case DecimalFault::None:
        return std::nullopt;
    case DecimalFault::LossOfPrecision:
        if (m_raiseOnExactness)
            Exception::raise(ExceptionName::DecimalExactness, QStringLiteral("Decimal number exactness exception"));
        return std::nullopt;
    case DecimalFault::Underflow:
        if (m_raiseOnUnderflow)
            Exception::raise(ExceptionName::DecimalUnderflow, QStringLiteral("Decimal number underflow exception"));
        return Decimal();
    case DecimalFault::Overflow:
        if (m_raiseOnOverflow)
            Exception::raise(ExceptionName::DecimalOverflow, QStringLiteral("Decimal number overflow exception"));
        return std::nullopt;
    case DecimalFault::DivideByZero:
        if (m_raiseOnDivideByZero)
            Exception::raise(ExceptionName::DivideByZero, QStringLiteral("Decimal number divide by zero exception"));
        return std::nullopt;
    }
    return std::nullopt;
}

const DecimalHandler& DecimalHandler::defaultHandler() {
    // Lost digits pass silently; overflow, underflow and division by zero raise.
    static const DecimalHandler handler(RoundingMode::Plain, NoScale, false, true, true, true);
    return handler;
}

// ---- Decimal

Decimal::Decimal(int64_t v) {
    m_negative = v < 0;
    // Negates in unsigned arithmetic, because the lowest int64 has no positive counterpart.
    m_mantissa = m_negative ? u64(0) - u64(v) : u64(v);
}

// Out of range: NaN when too large, rounded (plain) or zero when too small.
Decimal::Decimal(uint64_t mantissa, int exponent, bool negative) {
    // A 64-bit mantissa is far below 10^38, so only the exponent needs checking.
    if (exponent >= MinExponent && exponent <= MaxExponent) {
        *this = DecimalImpl::make(mantissa, exponent, negative);
        return;
    }
    *this = DecimalImpl::finish(Raw{U256{0, mantissa}, exponent, negative}, quietHandler(), DecimalOperation::Round,
                                Decimal(), Decimal());
}

Decimal Decimal::notANumber() {
    Decimal d;
    d.m_nan = true;
    return d;
}

Decimal Decimal::fromDouble(double v) {
    if (v != v || v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity())
        return notANumber();
    // Whole hundredths below 10^15 in all (most sums of money) are the nearest double to their own digits, and no
    // other decimal of at most 15 digits is: those digits are the shortest that read back as v.
    if (v > -1e13 && v < 1e13) {
        // Below 10^13 the hundredths stay under 2^53, so converting to an integer and back is
        // exact. 12.5 gives 1250, which divided by 100 is 12.5 again, and stripping the zero
        // leaves 125 with exponent -1.
        const double hundredths = std::nearbyint(v * 100.0);
        if (double(int64_t(hundredths)) / 100.0 == v) {
            uint64_t mantissa = uint64_t(std::fabs(hundredths));
            // Covers negative zero too, and keeps the loop below from running forever.
            if (mantissa == 0)
                return Decimal();
            int exponent = -2;
            while (mantissa % 10 == 0) {
                mantissa /= 10;
                ++exponent;
            }
            return Decimal(mantissa, exponent, v < 0);
        }
    }
    // The shortest digits that read back as v, in scientific form: the plain form of a large double may be
    // shorter to print but spells out its binary tail (12345678901234567168 for 12345678901234567890.0).
    char buf[64];
    // Without a precision to_chars writes the shortest digits that read back as v, with a point
    // whatever the locale.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    Decimal d;
    switch (DecimalImpl::parse<char>(buf, size_t(res.ptr - buf), '.', d)) {
    case ParseStatus::Ok:
        return d;
    case ParseStatus::Underflow:
        return Decimal();
    default:
        return notANumber();
    }
}

std::optional<Decimal> Decimal::fromString(std::string_view text, char decimalSeparator) {
    Decimal d;
    // Text out of range is refused just like malformed text; the caller cannot tell them apart.
    if (DecimalImpl::parse<char>(text.data(), text.size(), decimalSeparator, d) != ParseStatus::Ok)
        return std::nullopt;
    return d;
}

std::optional<Decimal> Decimal::fromString(const QString& text, QChar decimalSeparator) {
    Decimal d;
    if (DecimalImpl::parse<char16_t>(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()),
                                     char16_t(decimalSeparator.unicode()), d) != ParseStatus::Ok)
        return std::nullopt;
    return d;
}

double Decimal::toDouble() const {
    if (m_nan)
        return std::numeric_limits<double>::quiet_NaN();
    if (m_mantissa == 0)
        return 0.0;
    // A mantissa a double holds exactly and a power of ten it holds exactly: one multiplication or division
    // rounds once, to the same double the digits read back as, without writing and reading them.
    static constexpr double Powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (m_mantissa <= (u128(1) << 53) && m_exponent >= -22 && m_exponent <= 22) {
        const double mantissa = double(uint64_t(m_mantissa));
        const double value = m_exponent >= 0 ? mantissa * Powers[m_exponent] : mantissa / Powers[-m_exponent];
        return m_negative ? -value : value;
    }
    // Digits and an exponent only, so no locale's separator is involved.
    char buf[64];
    int n = 0;
    if (m_negative)
        buf[n++] = '-';
    n += DecimalImpl::writeDigits(m_mantissa, buf + n);
    buf[n++] = 'e';
    // One byte is held back for the terminating zero that strtod needs.
    n += int(std::to_chars(buf + n, buf + sizeof buf - 1, int(m_exponent)).ptr - (buf + n));
    buf[n] = 0;
    return std::strtod(buf, nullptr);
}

int64_t Decimal::toInt64() const {
    if (m_nan || m_mantissa == 0)
        return 0;
    // Cuts the fraction towards zero, so -7.9 gives -7, and holds values beyond the range at the
    // nearest limit. NaN has already been answered with 0.
    u128 m = m_mantissa;
    int exp = m_exponent;
    constexpr u128 kMax = u128(std::numeric_limits<int64_t>::max());
    if (exp < 0)
        m = -exp > 38 ? 0 : m / pow10(-exp);
    else
        for (; exp > 0 && m <= kMax; --exp)
            m *= 10;
    // The magnitude 2^63 is above kMax as well, and the limit answered for it is its exact value.
    if (m_negative)
        return m > kMax ? std::numeric_limits<int64_t>::min() : -int64_t(m);
    return m > kMax ? std::numeric_limits<int64_t>::max() : int64_t(m);
}

QString Decimal::toString(QChar decimalSeparator) const {
    if (m_nan)
        return QStringLiteral("NaN");
    u128 m;
    int exp;
    // Trailing zeros are stripped first, so 1.50 prints as 1.5. The three cases below write plain
    // digits without an exponent.
    DecimalImpl::normalized(*this, m, exp);
    if (m == 0)
        return QStringLiteral("0");
    char digits[40];
    const int nd = DecimalImpl::writeDigits(m, digits);
    QString s;
    s.reserve(nd + std::abs(exp) + 3);
    if (m_negative)
        s += QLatin1Char('-');
    if (exp >= 0) {
        // 15 with exponent 2 prints as 1500.
        s += QLatin1StringView(digits, nd);
        s += QString(exp, QLatin1Char('0'));
    } else if (-exp < nd) {
        // The separator falls inside the digits: 12345 with exponent -2 has 3 digits before it and
        // prints as 123.45.
        s += QLatin1StringView(digits, nd + exp);
        s += decimalSeparator;
        s += QLatin1StringView(digits + nd + exp, -exp);
    } else {
        s += QLatin1Char('0');
        s += decimalSeparator;
        // Zeros fill the gap behind the separator: 5 with exponent -3 needs 3 - 1 = 2 of them and
        // prints as 0.005.
        s += QString(-exp - nd, QLatin1Char('0'));
        s += QLatin1StringView(digits, nd);
    }
    return s;
}

Decimal Decimal::adding(const Decimal& other, const DecimalBehavior* behavior) const {
    return DecimalImpl::addSub(*this, other, false, behavior);
}

Decimal Decimal::subtracting(const Decimal& other, const DecimalBehavior* behavior) const {
    return DecimalImpl::addSub(*this, other, true, behavior);
}

Decimal Decimal::multiplying(const Decimal& other, const DecimalBehavior* behavior) const {
    return DecimalImpl::multiply(*this, other, behavior);
}

Decimal Decimal::dividing(const Decimal& other, const DecimalBehavior* behavior) const {
    return DecimalImpl::divide(*this, other, behavior);
}

Decimal Decimal::raisingToPower(unsigned power, const DecimalBehavior* behavior) const {
    return DecimalImpl::power(*this, power, behavior);
}

Decimal Decimal::multiplyingByPowerOf10(int power, const DecimalBehavior* behavior) const {
    const DecimalBehavior& beh = DecimalImpl::behaviorOf(behavior);
    if (m_nan)
        return notANumber();
    if (m_mantissa == 0)
        return Decimal();
    // Only the exponent moves, so no digits are lost unless the scale or the range calls for
    // rounding.
    return DecimalImpl::finish128(m_mantissa, int64_t(m_exponent) + power, m_negative, beh,
                                  DecimalOperation::MultiplyByPowerOf10, *this, Decimal(power));
}

Decimal Decimal::rounding(const DecimalBehavior& behavior) const {
    if (m_nan)
        return notANumber();
    return DecimalImpl::finish128(m_mantissa, m_exponent, m_negative, behavior, DecimalOperation::Round, *this,
                                  Decimal());
}

namespace {
// A fixed scale and mode; never raises, since rounding to a scale only loses digits by request.
class ScaleBehavior final : public DecimalBehavior {
public:
    ScaleBehavior(int scale, RoundingMode mode) : m_scale(scale), m_mode(mode) {}
    RoundingMode roundingMode() const override { return m_mode; }
    int scale() const override { return m_scale; }
    std::optional<Decimal> exceptionDuringOperation(DecimalOperation, DecimalFault fault, const Decimal&,
                                                    const Decimal&) const override {
        // Lost precision gets no answer, which makes fault() keep the rounded value.
        return fault == DecimalFault::Underflow ? std::optional<Decimal>(Decimal()) : std::nullopt;
    }

private:
    int m_scale;
    RoundingMode m_mode;
};
} // namespace

Decimal Decimal::rounded(int scale, RoundingMode mode) const { return rounding(ScaleBehavior(scale, mode)); }

Decimal Decimal::negated() const {
    Decimal d = *this;
    // Zero and NaN stay as they are, since zero carries no sign.
    if (!m_nan && m_mantissa)
        d.m_negative = !m_negative;
    return d;
}

Decimal Decimal::abs() const {
    Decimal d = *this;
    d.m_negative = false;
    return d;
}

int Decimal::compare(const Decimal& o) const {
    // NaN equals itself and sorts below every number, so sorting has a consistent order.
    if (m_nan || o.m_nan)
        return m_nan == o.m_nan ? 0 : (m_nan ? -1 : 1);
    const bool an = isNegative(), bn = o.isNegative();
    const int signA = m_mantissa == 0 ? 0 : (an ? -1 : 1);
    const int signB = o.m_mantissa == 0 ? 0 : (bn ? -1 : 1);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    int mag;
    if (m_exponent == o.m_exponent) {
        mag = m_mantissa == o.m_mantissa ? 0 : (m_mantissa < o.m_mantissa ? -1 : 1);
    } else {
        const int da = digitCount(m_mantissa), db = digitCount(o.m_mantissa);
        // 1.5 is 15 with exponent -1 and gives 1; 12 gives 2, so it is larger without any scaling.
        const int ta = da + m_exponent, tb = db + o.m_exponent; // position above the leading digit
        if (ta != tb) {
            mag = ta < tb ? -1 : 1;
        } else {
            // Same leading position: scaling the one with the larger exponent keeps it within 38 digits.
            u128 a = m_mantissa, b = o.m_mantissa;
            // 1.5 against 1.50 compares 15 * 10 with 150 and finds them equal.
            if (m_exponent > o.m_exponent)
                a *= pow10(m_exponent - o.m_exponent);
            else
                b *= pow10(o.m_exponent - m_exponent);
            mag = a == b ? 0 : (a < b ? -1 : 1);
        }
    }
    // For two negative values the larger magnitude is the smaller number.
    return signA > 0 ? mag : -mag;
}

size_t qHash(const Decimal& d, size_t seed) {
    // NaNs compare equal, so they share one fixed hash.
    if (d.isNaN())
        return ::qHash(quint64(0x7ff8000000000000ull), seed);
    u128 m;
    int exp;
    // Equal values hash alike whatever their trailing zeros.
    DecimalImpl::normalized(d, m, exp);
    if (m == 0)
        return ::qHash(quint64(0), seed);
    // Both halves of the mantissa go in, after normalizing: 1.5 and 1.50 are both hashed as 15
    // with exponent -1.
    return qHashMulti(seed, quint64(m), quint64(m >> 64), exp, d.isNegative());
}

QDebug operator<<(QDebug debug, const Decimal& d) {
    // Restores the stream's spacing for whatever the caller prints next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Decimal(" << d.toString() << ')';
    return debug;
}

} // namespace wf
