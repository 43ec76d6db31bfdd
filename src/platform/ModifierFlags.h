#pragma once

#include <QtGlobal>

// Modifier-key state after a key change, as one set of bits. Num Lock counts as nothing.
namespace platform::ModifierFlags {

inline constexpr quint64 capsLock = 0x10000;
inline constexpr quint64 shift = 0x20000;
inline constexpr quint64 control = 0x40000;
inline constexpr quint64 alt = 0x80000;
inline constexpr quint64 super = 0x100000;
// Only these bits count; the low ones are left for device-dependent detail.
inline constexpr quint64 deviceIndependent = 0xFFFF0000;

} // namespace platform::ModifierFlags
