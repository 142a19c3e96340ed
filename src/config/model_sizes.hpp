#pragma once
// The fixed sizes of the model. Tables indexed by age class or age group leave index 0 unused, so
// they hold one entry more than the count.

namespace orvane {

inline constexpr int kAgeClasses = 4;    ///< contact and transmission classes 1 to 4 (the file's six, folded)
inline constexpr int kAgeGroups = 9;     ///< outcome-probability and report groups 1 to 9
inline constexpr int kDayKinds = 2;      ///< the two values of a pair parameter: weekday (0) and weekend (1)
inline constexpr int kDaysPerWeek = 7;   ///< a week block of the reports ends on every seventh day
inline constexpr int kWeeksPerRun = 12;  ///< a run's 84 days are twelve whole weeks
inline constexpr int kChildAgeClasses = 2;  ///< age classes 1 and 2 are children, the others adults
inline constexpr int kWeekendDays = 2;      ///< the first two days of each seven-day cycle are the weekend

/// The age classes by name, where a rule or a table entry belongs to one class: tables by age class
/// are indexed 1 to kAgeClasses, and a matrix entry [a][c] is the susceptible's class a exposed to
/// the contact's class c.
namespace age_class {
inline constexpr int kPreschool = 1;  ///< daycare age
inline constexpr int kSchoolAge = 2;  ///< elementary, middle and high school age
inline constexpr int kAdult = 3;      ///< workplaces and nursing-home staff
inline constexpr int kElderly = 4;    ///< nursing-home residents
}  // namespace age_class
static_assert(age_class::kElderly == kAgeClasses && age_class::kSchoolAge == kChildAgeClasses);

}  // namespace orvane
