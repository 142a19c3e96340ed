#pragma once
// The layout of a person's status byte in the contact index.

#include <cstdint>

namespace orvane {

/// What a sampled contact's check reads, one byte per person, kept apart so the sampling loops
/// stay in cache. The bits from kInfectiousBit up are what an exposure to the person depends on (see
/// ExposureFactors); the ones below it, whether the person can be met at all.
namespace contact_status {
enum Bit : int {
  kWithdrawnBit,
  kKeptHomeBit,
  kDeadBit,
  kInfectiousBit,
  kIllBit,
  kVaccinatedBit,
  kMaskedBit,
  kNursingResidentBit,
  kBitCount
};
static_assert(kBitCount <= 8, "the status fits a byte");
inline constexpr std::uint8_t kWithdrawn = 1u << kWithdrawnBit;
inline constexpr std::uint8_t kKeptHome = 1u << kKeptHomeBit;
inline constexpr std::uint8_t kDead = 1u << kDeadBit;
inline constexpr std::uint8_t kUnavailable = kWithdrawn | kKeptHome | kDead;
inline constexpr std::uint8_t kInfectious = 1u << kInfectiousBit;
inline constexpr std::uint8_t kIll = 1u << kIllBit;
inline constexpr std::uint8_t kVaccinated = 1u << kVaccinatedBit;
inline constexpr std::uint8_t kMasked = 1u << kMaskedBit;
inline constexpr std::uint8_t kNursingResident = 1u << kNursingResidentBit;  ///< any resident value but 0
/// The bits an exposure depends on, shifted down to start at 0: 0 to kExposureStates - 1.
inline constexpr int kExposureShift = kInfectiousBit;
inline constexpr int kExposureStates = 1 << (kBitCount - kExposureShift);
}  // namespace contact_status

}  // namespace orvane
