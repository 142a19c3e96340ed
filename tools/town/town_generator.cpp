#include "town_generator.hpp"

#include <algorithm>
#include <limits>

#include "population/school_id.hpp"

namespace orvane::town {

namespace {

/// splitmix64: small, fast and defined bit for bit, so a seed gives the same town on every platform.
class Stream {
 public:
  explicit Stream(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }

  /// Uniform in [0, 1) with 53 random bits: exact in a double, so comparisons are reproducible.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  bool chance(double p) { return uniform() < p; }

  /// Uniform whole number in lo..hi (inclusive), without modulo bias.
  int between(int lo, int hi) {
    const std::uint64_t span = static_cast<std::uint64_t>(hi - lo) + 1;
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t limit = max - max % span;
    std::uint64_t x = next();
    while (x >= limit) x = next();
    return lo + static_cast<int>(x % span);
  }

  /// An index of `cumulative` (running sums of weights), drawn in proportion to its weight.
  std::size_t pick(const std::vector<int>& cumulative) {
    const int r = between(0, cumulative.back() - 1);
    return static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), r) -
                                    cumulative.begin());
  }

 private:
  std::uint64_t state_;
};

/// Draws `count` distinct entries of `pool` (all of them when it is shorter), in draw order.
std::vector<int> choose_distinct(std::vector<int> pool, std::size_t count, Stream& rng) {
  count = std::min(count, pool.size());
  for (std::size_t k = 0; k < count; ++k) {
    const int j = rng.between(static_cast<int>(k), static_cast<int>(pool.size()) - 1);
    std::swap(pool[k], pool[static_cast<std::size_t>(j)]);
  }
  pool.resize(count);
  return pool;
}

int household_size(Stream& rng) {
  int r = rng.between(0, 999);
  for (std::size_t k = 0; k < kHouseholdSizePermille.size(); ++k) {
    r -= kHouseholdSizePermille[k];
    if (r < 0) return static_cast<int>(k) + 1;
  }
  return static_cast<int>(kHouseholdSizePermille.size());
}

/// An age of 65 or over, with the weights of an ageing population: 65-74 56%, 75-84 31%, 85+ 13%.
int older_age(Stream& rng) {
  const double r = rng.uniform();
  return r < 0.56 ? rng.between(65, 74) : r < 0.87 ? rng.between(75, 84) : rng.between(85, 99);
}

/// Age of a parent whose eldest child is `eldest`: 20 to 38 years older.
int parent_age(int eldest, Stream& rng) {
  return eldest + rng.between(20, 38);
}

int near_age(int age, int lo, int hi, Stream& rng) {
  return std::clamp(age + rng.between(-4, 5), lo, hi);
}

/// Ages of the members living at home. Every child lives with at least one adult 20 or more years
/// older than the eldest child.
std::vector<int> household_ages(int size, Stream& rng) {
  std::vector<int> ages;
  if (size == 1) {
    ages.push_back(rng.chance(0.42) ? older_age(rng) : rng.between(18, 64));
    return ages;
  }
  if (size == 2) {
    const double r = rng.uniform();
    if (r < 0.34) {  // older couple
      const int a = older_age(rng);
      ages = {a, near_age(a, 60, 99, rng)};
    } else if (r < 0.39) {  // single parent and child
      const int child = rng.between(0, 17);
      ages = {parent_age(child, rng), child};
    } else if (r < 0.50) {  // parent and grown child
      const int parent = rng.between(45, 75);
      ages = {parent, rng.between(18, std::min(30, parent - 20))};
    } else {  // couple of working age
      const int a = rng.between(20, 64);
      ages = {a, near_age(a, 18, 64, rng)};
    }
    return ages;
  }
  if (rng.chance(0.10)) {  // shared household of young adults
    for (int k = 0; k < size; ++k) ages.push_back(rng.between(18, 40));
    return ages;
  }
  const int parents = rng.chance(0.22) ? 1 : 2;
  const int grandparents = (size - parents >= 2 && rng.chance(0.12)) ? 1 : 0;
  const int grown = (size - parents - grandparents >= 2 && rng.chance(0.30)) ? 1 : 0;
  std::vector<int> children(static_cast<std::size_t>(size - parents - grandparents - grown));
  for (int& child : children) child = rng.between(0, 17);
  const int eldest = grown == 1 ? rng.between(18, 24) : *std::max_element(children.begin(), children.end());
  const int parent = parent_age(eldest, rng);
  ages.push_back(parent);
  if (parents == 2) ages.push_back(near_age(parent, 18, 64, rng));
  if (grandparents == 1) ages.push_back(std::min(99, parent + rng.between(20, 35)));
  if (grown == 1) ages.push_back(eldest);
  ages.insert(ages.end(), children.begin(), children.end());
  return ages;
}

double employment_share(int age) {
  if (age < 18) return 0.0;
  if (age < 25) return 0.62;
  if (age < 55) return 0.80;
  if (age < 65) return 0.64;
  if (age < 75) return 0.20;
  return 0.0;
}

/// Record of the catchment area that household `h` (1-based) falls in, among `n` places.
int catchment(int h, int households, int n) {
  return 1 + static_cast<int>(static_cast<std::int64_t>(h - 1) * n / households);
}

/// School id of a child aged `age` in household `h`, or 0 for none; one attendance draw. Beyond the
/// records that a level's ids can name, more children share each place.
int school_id(int age, int h, const PlaceCounts& c, Stream& rng) {
  const auto place = [&](SchoolLevel level) {
    const int usable = std::min(max_school_records(level), c.schools(level));
    return usable > 0 ? encode_school(level, catchment(h, c.n_households, usable)) : 0;
  };
  if (age <= 4) {
    const bool attends = rng.chance(kDaycareShare[static_cast<std::size_t>(age)]);
    return attends ? place(SchoolLevel::kDaycare) : 0;
  }
  if (age > 17) return 0;
  const bool attends = rng.chance(kSchoolShare);
  if (!attends) return 0;
  if (age <= 10) return place(SchoolLevel::kElementary);
  if (age <= 13) return place(SchoolLevel::kMiddle);
  return place(SchoolLevel::kHigh);
}

/// Cumulative size weights of the workplaces: many small firms, a few large employers.
std::vector<int> workplace_weights(int workplaces, Stream& rng) {
  std::vector<int> cumulative;
  int total = 0;
  for (int k = 0; k < workplaces; ++k) {
    const double r = rng.uniform();
    total += r < 0.55 ? 1 : r < 0.85 ? 3 : r < 0.97 ? 8 : 25;
    cumulative.push_back(total);
  }
  return cumulative;
}

}  // namespace

int age_step_for_age(int age) {
  if (age <= 4) return 1;
  if (age <= 10) return 2;
  if (age <= 13) return 3;
  if (age <= 17) return 4;
  if (age <= 64) return 5;
  return 6;
}

int age_group_for_age(int age) {
  if (age <= 4) return 1;
  if (age <= 13) return 2;
  if (age <= 17) return 3;
  if (age <= 24) return 4;
  if (age <= 34) return 5;
  if (age <= 49) return 6;
  if (age <= 64) return 7;
  if (age <= 74) return 8;
  return 9;
}

Town generate_town(int households, std::uint64_t seed) {
  Stream rng(seed);
  Town town;
  town.counts = place_counts(households);
  const PlaceCounts& c = town.counts;

  const std::vector<int> job_weights = workplace_weights(c.n_workplaces, rng);

  std::vector<std::vector<Resident>> homes(static_cast<std::size_t>(households));
  for (int h = 1; h <= households; ++h) {
    for (int age : household_ages(household_size(rng), rng)) {
      Resident p;
      p.household = h;
      p.age = age;
      homes[static_cast<std::size_t>(h - 1)].push_back(p);
    }
  }

  // Residents of the nursing home stay listed with the family that visits them: preferably a
  // household whose eldest member is of an age to have a parent in care.
  const auto eldest = [&](int h) {
    int oldest = 0;
    for (const Resident& p : homes[static_cast<std::size_t>(h - 1)]) oldest = std::max(oldest, p.age);
    return oldest;
  };
  std::vector<int> likely, others;
  for (int h = 1; h <= households; ++h) (eldest(h) >= 45 && eldest(h) <= 75 ? likely : others).push_back(h);
  const std::size_t residents = static_cast<std::size_t>(households / kHouseholdsPerResident);
  std::vector<int> families = choose_distinct(likely, residents, rng);
  if (families.size() < residents) {
    const std::vector<int> more = choose_distinct(others, residents - families.size(), rng);
    families.insert(families.end(), more.begin(), more.end());
  }
  for (int h : families) {
    Resident p;
    p.household = h;
    p.age = rng.between(std::min(99, std::max(75, eldest(h) + 20)), 99);
    p.nursing_resident = rng.chance(kUnvisitedResidentShare) ? 2 : 1;
    homes[static_cast<std::size_t>(h - 1)].push_back(p);
  }

  for (auto& home : homes) {
    for (Resident& p : home) {
      if (p.nursing_resident == 0) p.school = school_id(p.age, p.household, c, rng);
    }
  }
  for (auto& home : homes) {
    for (Resident& p : home) {
      if (p.nursing_resident == 0 && c.n_workplaces > 0 && rng.chance(employment_share(p.age))) {
        p.workplace = static_cast<int>(rng.pick(job_weights)) + 1;
      }
    }
  }

  int id = 0;
  for (auto& home : homes) {
    for (Resident& p : home) {
      p.id = ++id;
      p.age_step = age_step_for_age(p.age);
      p.age_group = age_group_for_age(p.age);
      town.persons.push_back(p);
    }
  }

  // Nursing-home staff: working-age adults living at home, who then work nowhere else.
  if (residents > 0) {
    std::vector<int> candidates;
    for (const Resident& p : town.persons) {
      if (p.nursing_resident == 0 && p.age >= 20 && p.age <= 64) candidates.push_back(p.id);
    }
    const std::size_t staff = std::max<std::size_t>(1, (4 * residents + 4) / 5);
    for (int chosen : choose_distinct(candidates, staff, rng)) {
      Resident& p = town.persons[static_cast<std::size_t>(chosen - 1)];
      p.nursing_worker = 1;
      p.workplace = 0;
    }
  }
  return town;
}

std::string population_text(const Town& town) {
  std::string text = std::to_string(town.counts.n_households) + "\n";
  text.reserve(text.size() + town.persons.size() * 24);
  for (const Resident& p : town.persons) {
    for (int value :
         {p.id, p.household, p.age_step, p.age_group, p.school, p.workplace, 0, p.nursing_resident}) {
      text += std::to_string(value);
      text += ' ';
    }
    text += std::to_string(p.nursing_worker);
    text += '\n';
  }
  return text;
}

}  // namespace orvane::town
