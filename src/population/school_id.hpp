#pragma once
// A person's school id (column 5 of the population file) encodes the level by its number of digits
// and the record within the level: daycares 1-9, elementary schools 10-99, middle schools
// 100-999, high schools 1000-9999; 0 and anything else is no school. The population reader
// decodes ids and the town generator encodes them with these functions.

#include <cstdint>

#include "population/community.hpp"

namespace orvane {

struct SchoolRef {
  SchoolLevel level = SchoolLevel::kNone;
  std::int32_t record = 0;
};

/// The id of record 0 of a level (no id for a daycare record 0: daycare ids are the records).
constexpr std::int32_t first_school_id(SchoolLevel level) {
  switch (level) {
    case SchoolLevel::kElementary:
      return 10;
    case SchoolLevel::kMiddle:
      return 100;
    case SchoolLevel::kHigh:
      return 1000;
    case SchoolLevel::kDaycare:
    case SchoolLevel::kNone:
      break;
  }
  return 0;
}

/// The most records of a level that its ids can name: 9, 89, 899 and 8999.
constexpr std::int32_t max_school_records(SchoolLevel level) {
  switch (level) {
    case SchoolLevel::kDaycare:
      return 9;
    case SchoolLevel::kElementary:
      return 89;
    case SchoolLevel::kMiddle:
      return 899;
    case SchoolLevel::kHigh:
      return 8999;
    case SchoolLevel::kNone:
      break;
  }
  return 0;
}

constexpr SchoolRef decode_school(std::int32_t id) {
  if (id >= 1 && id <= 9) return {SchoolLevel::kDaycare, id};
  if (id >= 10 && id <= 99) return {SchoolLevel::kElementary, id - 10};
  if (id >= 100 && id <= 999) return {SchoolLevel::kMiddle, id - 100};
  if (id >= 1000 && id <= 9999) return {SchoolLevel::kHigh, id - 1000};
  return {};
}

/// The id of record 1 to max_school_records(level) of a level.
constexpr std::int32_t encode_school(SchoolLevel level, std::int32_t record) {
  return first_school_id(level) + record;
}

}  // namespace orvane
